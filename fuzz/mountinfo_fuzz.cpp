// The process's mount table: any text is read line by line without a crash, escapes and all. The
// mount found for a path is at that path or a folder above it, and has a file-system type.
//
// Input: an absolute path, a line feed, then the table.

#include "fuzz_input.hpp"
#include "platform/mount_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  const auto in = fuzz::parts(fuzz::as_text(data, size), 2);
  const std::string_view path = in[0];
  const auto mount = platform::mount_holding(in[1], path);
  if (!mount) return 0;
  const std::string& point = mount->point;
  const bool below = path.starts_with(point) && (path.size() == point.size() || path[point.size()] == '/');
  const bool at_or_above = point == "/" ? path.starts_with('/') : below;
  fuzz::require(at_or_above, "the mount holding a path is at it or at a folder above it");
  fuzz::require(!mount->fs_type.empty(), "a mount has a file-system type");
  return 0;
}
