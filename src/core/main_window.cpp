#include "core/main_window.hpp"

#include <cstdlib>
#include <string_view>

namespace corvantel {
namespace {

bool is_blank(const char* value) {
  if (value == nullptr) return true;
  for (const char* c = value; *c; ++c)
    if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r' && *c != '\f' && *c != '\v') return false;
  return true;
}

std::optional<std::filesystem::path> product_folder(const char* variable, std::string_view fallback_under_home) {
  if (const char* value = std::getenv(variable); !is_blank(value)) return std::filesystem::path(value) / "corvantel";
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  return std::filesystem::path(home) / fallback_under_home / "corvantel";
}

// The names in a folder; a missing folder lists as empty, any other error as none.
std::optional<std::vector<std::string>> list_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::vector<std::string> names;
  std::filesystem::directory_iterator it(folder, error);
  if (error) {
    if (error == std::errc::no_such_file_or_directory) return names;
    return std::nullopt;
  }
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) return std::nullopt;
    names.push_back(it->path().filename().string());
  }
  if (error) return std::nullopt;
  return names;
}

}  // namespace

ProductFolders product_folders() {
  return {product_folder("XDG_CONFIG_HOME", ".config"), product_folder("XDG_DATA_HOME", ".local/share")};
}

bool is_first_run(const ProductFolders& folders) {
  if (!folders.config || !folders.data) return false;
  auto config = list_folder(*folders.config);
  auto data = list_folder(*folders.data);
  if (!config || !data || !config->empty()) return false;
  for (const auto& name : *data)
    if (name != "app" && name != "login-path") return false;
  return true;
}

}  // namespace corvantel
