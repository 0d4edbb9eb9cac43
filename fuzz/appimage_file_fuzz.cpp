// A release file that is to replace an AppImage: any bytes are judged without a crash or a read
// past their end, however their headers' offsets and counts are set (wrapping sums among them).
// What is taken carries the AppImage mark, and a file taken stays taken with more bytes after it.
//
// Input: the file's bytes.

#include <string>

#include "fuzz_input.hpp"
#include "update/appimage_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  const std::string_view bytes = fuzz::as_text(data, size);
  update::carries_appimage_mark(bytes);
  if (!update::why_not_an_appimage_here(bytes).empty()) return 0;
  fuzz::require(update::carries_appimage_mark(bytes), "a file taken carries the AppImage mark");
  fuzz::require(update::why_not_an_appimage_here(std::string(bytes) + "more").empty(),
                "a whole file stays whole with more bytes after it");
  return 0;
}
