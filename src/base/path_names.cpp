#include "base/path_names.hpp"

#include <algorithm>

namespace corvantel {

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  if (path.starts_with('/')) parts.emplace_back("/");
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(at, end - at);
    const bool leading_dot = part == "." && at == 0;
    if (!part.empty() && (part != "." || leading_dot)) parts.push_back(part);
    at = end + 1;
  }
  return parts;
}

bool same_path(std::string_view a, std::string_view b) {
  return a == b || std::ranges::equal(path_components(a), path_components(b));
}

std::optional<std::string> last_name(std::string_view path) {
  auto parts = path_components(path);
  if (parts.empty()) return std::nullopt;
  std::string_view last = parts.back();
  if (last == "/" || last == ".." || last == ".") return std::nullopt;
  return std::string(last);
}

std::optional<std::string_view> name_extension(std::string_view name) {
  if (name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace corvantel
