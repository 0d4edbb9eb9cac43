// The installed app host's answer to "app local": any output gives a decision without a crash,
// and a decision to attach always names a usable port.

#include "fuzz_input.hpp"
#include "hosts/installed_host.hpp"
#include "hosts/notices.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  const auto text = fuzz::as_text(data, size);
  hosts::read_answer(text);
  auto decision = hosts::decide_on_probe_output(text);
  fuzz::require(decision.port.has_value() != decision.reason.has_value(), "a port or a reason, never both or neither");
  if (decision.port) fuzz::require(*decision.port != 0, "port 0 is never attached to");
  return 0;
}
