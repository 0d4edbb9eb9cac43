// Shortcut texts from settings.json: any text is parsed or refused without a crash, and a parsed
// shortcut names one key.

#include "fuzz_input.hpp"
#include "platform/shortcut.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto shortcut = corvantel::platform::parse_shortcut(corvantel::fuzz::as_text(data, size));
  if (shortcut) corvantel::fuzz::require(!shortcut->keysym.empty(), "a shortcut names a key");
  return 0;
}
