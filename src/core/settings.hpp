#pragma once
// settings.json, the user's preferences, and the helpers that find the config, home and product
// folders.
//
// Reading is all-or-nothing: one wrong type, unknown theme or language name, or repeated key makes
// the shell ignore the whole file (with one stderr line) and leaves the file as it is. Saving
// rewrites the whole file with sorted keys, keeps keys the shell does not know, and never
// replaces a file it cannot read as a JSON object.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_reader.hpp"
#include "base/result.hpp"
#include "core/language.hpp"
#include "core/theme.hpp"

namespace corvantel {

std::optional<Theme> parse_theme(std::string_view name);       // exact, case-sensitive
std::string_view language_choice_name(LanguageChoice choice);  // "system", "en", ...
std::optional<LanguageChoice> parse_language_choice(std::string_view name);

struct Settings {
  std::string global_shortcut = "Alt+Shift+Space";
  std::string quick_ask = "Ctrl+Alt+Space";
  bool quick_ask_double_control = true;
  bool tray = true;
  bool check_for_updates = true;
  bool reopen_folders = true;
  bool restart_on_crash = true;
  bool hide_on_close = true;
  bool launch_at_login = true;
  Theme theme = Theme::System;
  LanguageChoice language = LanguageChoice::System;
  bool record_meetings = false;
  std::string meetings_folder;

  bool operator==(const Settings&) const = default;
};

inline constexpr std::string_view kSettingsFileName = "settings.json";

Settings default_settings();

// The settings as JSON text in the file's pretty form, keys in table order, with a final line feed.
std::string settings_file_text(const Settings& settings);

// The strict reader. The error names the first problem with its line and column.
Result<Settings> parse_settings(std::string_view text);

// Reads settings.json; the defaults when it is missing or unreadable (silently) or invalid (with
// the "Ignoring settings.json" line). Never writes.
Settings load_settings();
// The path of settings.json, writing the defaults first when nothing is there; none when the
// folder or the file cannot be made.
std::optional<std::filesystem::path> ensure_settings_file();
// Sets one key and rewrites the file; problems end in one stderr line.
void save_setting(std::string_view key, const json::Value& value);

// The application config folder joined with `name`: $XDG_CONFIG_HOME when it is absolute, else
// ~/.config (HOME, else the user database's home), then the identifier. None without a home.
std::optional<std::filesystem::path> config_file_path(std::string_view name);
// $HOME when set and not empty.
std::optional<std::filesystem::path> home_folder();
// The product's folder under the environment variable's value when it is not blank (taken as it
// is, even relative), else under home joined with `fallback`.
std::optional<std::filesystem::path> product_folder(const char* variable, std::string_view fallback,
                                                    const std::optional<std::filesystem::path>& home);
// Entry names of a folder; empty when it does not exist, none when it cannot be opened.
std::optional<std::vector<std::string>> list_folder(const std::filesystem::path& path);

}  // namespace corvantel
