// Service output written to the host log: any line is masked without a crash, and no text that
// followed "token=" survives the masking.

#include <string>

#include "base/unicode_text.hpp"
#include "fuzz_input.hpp"
#include "hosts/host_log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  const std::string masked = hosts::mask_tokens(fuzz::as_text(data, size));
  for (auto at = masked.find("token="); at != std::string::npos; at = masked.find("token=", at + 6)) {
    const std::string_view after = std::string_view(masked).substr(at + 6);
    fuzz::require(after.starts_with("\u2026"), "every token value is masked");
    const std::string_view rest = after.substr(3);
    const bool value_ended = rest.empty() || rest.front() == '"' || rest.front() == '#' || rest.front() == '&' ||
                             white_space_length(rest) > 0;
    fuzz::require(value_ended, "nothing of the value is left after the mask");
  }
  return 0;
}
