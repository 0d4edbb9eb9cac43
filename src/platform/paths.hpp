#pragma once
// The path resolver for the shell's config, data and log folders.
//
// The environment is read on every call: GLib caches the XDG folders at first use, and tests
// (and the program's own start-up) may change them afterwards.

#include <filesystem>
#include <optional>

namespace corvantel::platform {

inline constexpr const char* kAppIdentifier = "ai.tessmor.corvantel";

// $HOME when set and not empty.
std::optional<std::filesystem::path> home_dir();
// $XDG_CONFIG_HOME when absolute, else ~/.config; then the identifier.
std::optional<std::filesystem::path> app_config_dir();
// $XDG_DATA_HOME when absolute, else ~/.local/share; then the identifier.
std::optional<std::filesystem::path> app_data_dir();
// Per-host logs and updates.log: "logs" in the app data folder.
std::optional<std::filesystem::path> app_log_dir();
// The user's Downloads folder: XDG_DOWNLOAD_DIR of "user-dirs.dirs" in the user's config folder
// when it names an absolute folder ("$HOME/…" or "/…"), else "Downloads" in the home folder.
std::optional<std::filesystem::path> downloads_dir();

}  // namespace corvantel::platform
