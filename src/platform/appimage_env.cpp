#include "platform/appimage_env.hpp"

#include <cstdlib>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace corvantel::platform {
namespace {

// The AppImage's mounted folder, or none when the environment does not describe an AppImage.
std::optional<std::string> appimage_root(const std::map<std::string, std::string>& env) {
  if (!env.contains("APPIMAGE")) return std::nullopt;
  auto appdir = env.find("APPDIR");
  if (appdir == env.end()) return std::nullopt;
  std::string root = appdir->second;
  if (root.empty() || root.front() != '/') return std::nullopt;
  while (!root.empty() && root.back() == '/') root.pop_back();
  if (root.empty()) return std::nullopt;  // slashes only
  return root;
}

bool belongs_to(std::string_view element, std::string_view root) {
  return element == root || (element.size() > root.size() && element.starts_with(root) && element[root.size()] == '/');
}

std::vector<std::string_view> split_colons(std::string_view value) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto colon = value.find(':', start);
    parts.push_back(value.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) return parts;
    start = colon + 1;
  }
}

using Change = std::pair<std::string, std::optional<std::string>>;  // nullopt: removal

void collect_search_list_changes(const std::map<std::string, std::string>& env, const std::string& root,
                                 std::vector<Change>& changes) {
  static const std::set<std::string> kNeverExamined = {"APPIMAGE", "APPDIR", "OWD", "ARGV0"};
  for (const auto& [name, value] : env) {
    if (kNeverExamined.contains(name)) continue;
    auto elements = split_colons(value);
    bool any_inside = false;
    for (auto e : elements) any_inside = any_inside || belongs_to(e, root);
    if (!any_inside) continue;

    std::vector<std::string_view> kept;
    for (auto e : elements)
      if (!e.empty() && !belongs_to(e, root)) kept.push_back(e);
    if (kept.empty() || (name == "XDG_DATA_DIRS" && kept.size() == 1 && kept.front() == "/usr/share")) {
      changes.emplace_back(name, std::nullopt);
      continue;
    }
    std::string joined;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i > 0) joined.push_back(':');
      joined.append(kept[i]);
    }
    changes.emplace_back(name, std::move(joined));
  }
}

}  // namespace

bool is_inside_appimage() { return std::getenv("APPIMAGE") != nullptr && std::getenv("APPDIR") != nullptr; }

void clean_appimage_env(ChildCommand& command) {
  const auto env = platform::effective_environment(command);
  const auto root = appimage_root(env);
  if (!root) return;

  std::vector<Change> changes;
  collect_search_list_changes(env, *root, changes);
  if (auto it = env.find("PYTHONDONTWRITEBYTECODE"); it != env.end() && it->second == "1") {
    changes.emplace_back("PYTHONDONTWRITEBYTECODE", std::nullopt);
  }
  if (!env.contains("APPIMAGE_GTK_THEME")) {
    if (auto it = env.find("GTK_THEME"); it != env.end() && (it->second == "Adwaita:light" || it->second == "Adwaita:dark")) {
      changes.emplace_back("GTK_THEME", std::nullopt);
    }
  }
  for (auto& [name, value] : changes) command.env[name] = std::move(value);
}

}  // namespace corvantel::platform
