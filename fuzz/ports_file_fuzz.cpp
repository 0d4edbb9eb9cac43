// The "ports" file: any text is read without a crash, entries never hold port 0, and a file the
// shell writes reads back as the entries it wrote.

#include "fuzz_input.hpp"
#include "hosts/ports.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  const auto entries = hosts::parse_ports_file(fuzz::as_text(data, size));
  for (const auto& entry : entries) fuzz::require(entry.port != 0, "no entry holds port 0");
  const std::string written = hosts::format_ports_file(entries);
  fuzz::require(hosts::format_ports_file(hosts::parse_ports_file(written)) == written,
                "a written file reads back as the entries it holds");
  return 0;
}
