#include "platform/paths.hpp"

#include <cstdlib>
#include <string_view>

#include "base/file_io.hpp"
#include "base/unicode_text.hpp"

namespace corvantel::platform {
namespace {

std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> xdg_base(const char* variable, std::string_view fallback_under_home) {
  if (auto dir = absolute_env(variable)) return dir;
  if (auto home = home_dir()) return *home / fallback_under_home;
  return std::nullopt;
}

// user-dirs.dirs is a few lines; anything larger is not one.
constexpr std::size_t kUserDirsLimitBytes = 64 * 1024;

// The folder XDG_DOWNLOAD_DIR names in user-dirs.dirs ("$HOME/…", "$HOME" or an absolute path,
// quoted or not), or none.
std::optional<std::filesystem::path> configured_downloads_dir(const std::filesystem::path& home) {
  auto config = xdg_base("XDG_CONFIG_HOME", ".config");
  if (!config) return std::nullopt;
  auto text = read_whole_file(*config / "user-dirs.dirs", kUserDirsLimitBytes);
  if (!text) return std::nullopt;
  constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=";
  std::optional<std::filesystem::path> found;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = trim_white_space(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (!line.starts_with(kKey)) continue;
    std::string_view value = line.substr(kKey.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value == "$HOME") found = home;
    else if (value.starts_with("$HOME/")) found = home / value.substr(6);
    else if (value.starts_with('/')) found = std::filesystem::path(value);
  }
  return found;
}

}  // namespace

std::optional<std::filesystem::path> home_dir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  return std::filesystem::path(home);
}

std::optional<std::filesystem::path> app_config_dir() {
  auto base = xdg_base("XDG_CONFIG_HOME", ".config");
  if (!base) return std::nullopt;
  return *base / kAppIdentifier;
}

std::optional<std::filesystem::path> app_data_dir() {
  auto base = xdg_base("XDG_DATA_HOME", ".local/share");
  if (!base) return std::nullopt;
  return *base / kAppIdentifier;
}

std::optional<std::filesystem::path> app_log_dir() {
  auto data = app_data_dir();
  if (!data) return std::nullopt;
  return *data / "logs";
}

std::optional<std::filesystem::path> downloads_dir() {
  auto home = home_dir();
  if (!home) return std::nullopt;
  if (auto configured = configured_downloads_dir(*home)) return configured;
  return *home / "Downloads";
}

}  // namespace corvantel::platform
