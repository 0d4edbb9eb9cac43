#include "platform/mount_table.hpp"

#include <vector>

#include "base/file_io.hpp"

namespace corvantel::platform {
namespace {

constexpr const char* kMountinfoPath = "/proc/self/mountinfo";
// A machine with tens of thousands of mounts (a container host) lists a few megabytes. A longer
// table is not read at all, which leaves every mount unknown rather than any read wrongly.
constexpr std::size_t kMountinfoLimitBytes = 16u << 20;
// The fields before the mount point's options: ID, parent ID, device, root, mount point.
constexpr std::size_t kPointField = 4;
constexpr std::size_t kFixedFields = 6;

std::vector<std::string_view> split_spaces(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start <= line.size()) {
    const auto space = line.find(' ', start);
    const auto end = space == std::string_view::npos ? line.size() : space;
    fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }

// The kernel writes a space, tab, newline or backslash in a path as a backslash and three octal
// digits ("\040" for a space), so that fields stay separated by spaces and lines by newlines.
std::string decode_octal_escapes(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool escape = text[i] == '\\' && i + 3 < text.size() && is_octal_digit(text[i + 1]) &&
                        is_octal_digit(text[i + 2]) && is_octal_digit(text[i + 3]);
    if (escape) {
      const int value = ((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0');
      decoded.push_back(static_cast<char>(value));
      i += 3;
      continue;
    }
    decoded.push_back(text[i]);
  }
  return decoded;
}

// Whether `path` is `point` or lies below it, both absolute and without a trailing slash but "/".
bool lies_on(std::string_view path, std::string_view point) {
  if (point == "/") return path.starts_with('/');
  return path == point || (path.size() > point.size() && path.starts_with(point) && path[point.size()] == '/');
}

}  // namespace

std::optional<Mount> parse_mountinfo_line(std::string_view line) {
  const auto fields = split_spaces(line);
  if (fields.size() < kFixedFields + 2) return std::nullopt;
  // Optional fields ("shared:1", "master:2", …) come between the options and the separator.
  for (std::size_t i = kFixedFields; i + 1 < fields.size(); ++i) {
    if (fields[i] != "-") continue;
    if (fields[kPointField].empty() || fields[i + 1].empty()) return std::nullopt;
    return Mount{decode_octal_escapes(fields[kPointField]), std::string(fields[i + 1])};
  }
  return std::nullopt;
}

std::optional<Mount> mount_holding(std::string_view mountinfo, std::string_view path) {
  std::optional<Mount> holder;
  while (!mountinfo.empty()) {
    const auto newline = mountinfo.find('\n');
    const std::string_view line = mountinfo.substr(0, newline);
    mountinfo = newline == std::string_view::npos ? std::string_view() : mountinfo.substr(newline + 1);
    auto mount = parse_mountinfo_line(line);
    if (!mount || !lies_on(path, mount->point)) continue;
    if (!holder || mount->point.size() >= holder->point.size()) holder = std::move(mount);
  }
  return holder;
}

bool is_fuse_kind(std::string_view fs_type) {
  return fs_type == "fuse" || (fs_type.starts_with("fuse.") && fs_type.size() > 5);
}

Result<std::string> read_mountinfo() { return read_whole_file(kMountinfoPath, kMountinfoLimitBytes); }

}  // namespace corvantel::platform
