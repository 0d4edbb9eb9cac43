#pragma once
// Switching the appearance and the UI language, from the menu bar or from a page. Both apply to
// every window and page at once and are saved in settings.json.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/language.hpp"
#include "core/theme.hpp"
#include "platform/window_shell.hpp"

namespace corvantel {

inline constexpr std::string_view kAppearanceEvent = "corvantel:appearance";
inline constexpr std::string_view kSessionWord = "Session";

// What the menu bar is built from.
struct MenuBarInputs {
  std::vector<std::string> recent_folders;
  bool updater_gate = false;
  Theme theme = Theme::System;
  LanguageChoice language = LanguageChoice::System;
  std::string session_word;
  std::map<std::string, std::optional<std::string>> menu_keys;  // item id → accelerator, none = removed
};

// What switching needs from the rest of the shell. The store and copy functions take the
// matching Shell lock for that one step only.
struct AppearanceServices {
  platform::WindowShell* shell = nullptr;
  std::function<void(Theme)> store_theme;
  std::function<Theme()> theme_setting;
  std::function<void(LanguageChoice)> store_language_choice;
  std::function<LanguageChoice()> language_choice;
  std::function<void(std::string_view key, const std::string& json_value)> save_setting;
  std::function<void()> refresh_tray;
  std::function<std::map<std::string, std::optional<std::string>>()> copy_menu_keys;
  std::function<std::vector<std::string>()> recent_folders;  // as the menu lists them, newest first
  bool updater_gate = false;
  // Builds the menu bar and installs it as the application menu; false when either step failed
  // (the old menu then stays).
  std::function<bool(const MenuBarInputs&)> install_menu_bar;
};

// The scripts evaluated in every page.
std::string appearance_event_script(Theme theme);
std::string language_reload_script(LanguageChoice choice);

void apply_appearance(const AppearanceServices& services, Theme theme);
void apply_language(const AppearanceServices& services, LanguageChoice choice);
void rebuild_menu_bar(const AppearanceServices& services);

// Called when the desktop switches between light and dark: windows that follow the desktop
// repaint their background.
void follow_desktop_appearance(const AppearanceServices& services);

}  // namespace corvantel
