#pragma once
// Desktop entries the shell keeps for itself: the handler of its link scheme (under the user's
// applications folder, made the default for that scheme) and the login entry (under the user's
// autostart folder, its command ending in "--at-login").

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace corvantel::platform {

// The application id followed by ".desktop": the id of the installed entry, of the scheme-handler
// entry and of the login entry, and the entry the launcher badge is sent for.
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

// The entry a package installed: kDesktopEntryName in the applications folder of the first
// folder of $XDG_DATA_DIRS (or /usr/local/share:/usr/share) that has it.
std::optional<std::filesystem::path> installed_entry();

// Makes the application's entry the default handler of each scheme, in order; the first failure
// ends the registration. That is the installed entry when there is one (a scheme-handler entry
// this shell wrote in the user's folder earlier is removed, since it would hide the installed one
// from the menus), else a hidden scheme-handler entry for `program` written in the user's folder.
Result<void> register_scheme_handler(const std::filesystem::path& program, const std::vector<std::string>& schemes);

Result<void> enable_login_entry(const std::filesystem::path& program);
Result<void> disable_login_entry();
Result<bool> login_entry_enabled();

}  // namespace corvantel::platform
