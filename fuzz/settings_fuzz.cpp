// settings.json: any text is read or refused without a crash, and settings that were read are
// written in a form that reads back as the same settings.

#include "core/settings.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  auto settings = parse_settings(fuzz::as_text(data, size));
  if (!settings) return 0;
  auto again = parse_settings(settings_file_text(*settings));
  fuzz::require(again.has_value(), "written settings read back");
  fuzz::require(*again == *settings, "written settings read back unchanged");
  return 0;
}
