#pragma once
// Desktop entries the shell keeps for itself: the handler of its link scheme (under the user's
// applications folder, made the default for that scheme) and the login entry (under the user's
// autostart folder, its command ending in "--at-login").

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace corvantel::platform {

inline constexpr const char* kDesktopEntryName = "ai.tessmor.corvantel.desktop";

// One argument of an Exec line, quoted as desktop entries require and escaped for the key file.
std::string quote_exec_argument(const std::string& argument);

// The text of the scheme-handler entry for `program`, handling every scheme in `schemes`.
std::string scheme_handler_entry(const std::filesystem::path& program, const std::vector<std::string>& schemes);
// The text of the login entry for `program`.
std::string login_entry(const std::filesystem::path& program);

// $XDG_DATA_HOME/applications or ~/.local/share/applications; $XDG_CONFIG_HOME/autostart or
// ~/.config/autostart. Read from the environment at each call.
Result<std::filesystem::path> applications_folder();
Result<std::filesystem::path> autostart_folder();

// Writes the scheme-handler entry and makes it the default handler of each scheme, in order; the
// first failure ends the registration.
Result<void> register_scheme_handler(const std::filesystem::path& program, const std::vector<std::string>& schemes);

Result<void> enable_login_entry(const std::filesystem::path& program);
Result<void> disable_login_entry();
Result<bool> login_entry_enabled();

}  // namespace corvantel::platform
