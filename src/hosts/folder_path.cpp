#include "hosts/folder_path.hpp"

#include "core/page_events.hpp"

#include <string_view>
#include <vector>

#include "base/unicode_text.hpp"

namespace corvantel::hosts {
namespace {

struct Components {
  bool rooted = false;
  std::vector<std::string_view> names;
  bool operator==(const Components&) const = default;
};

Components components_of(std::string_view path) {
  Components out;
  out.rooted = path.starts_with('/');
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    auto part = path.substr(start, end - start);
    // Only a "." that begins the whole path counts; any other "." is dropped.
    if (!part.empty() && (part != "." || start == 0)) out.names.push_back(part);
    start = end + 1;
  }
  return out;
}

}  // namespace

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.native() == b.native()) return true;
  return components_of(a.native()) == components_of(b.native());
}

std::string folder_display_name(const std::filesystem::path& folder) { return core::folder_display_name(folder.native()); }

}  // namespace corvantel::hosts
