#include "core/appearance.hpp"
#include "core/settings.hpp"

#include <nlohmann/json.hpp>

#include "core/main_window.hpp"

namespace corvantel {

std::string appearance_event_script(Theme theme) {
  return "window.dispatchEvent(new CustomEvent('" + std::string(kAppearanceEvent) + "', { detail: '" +
         std::string(theme_name(theme)) + "' }))";
}

std::string language_reload_script(LanguageChoice choice) {
  const std::string code(language_choice_name(choice));
  return "try { sessionStorage.setItem('corvantel.languageNow', '" + code + "'); localStorage.setItem('corvantel.language', '" +
         code + "'); } catch {} window.location.reload();";
}

void apply_appearance(const AppearanceServices& services, Theme theme) {
  services.store_theme(theme);
  platform::WindowShell& shell = *services.shell;
  for (const auto& label : shell.window_labels()) {
    // A window that closes meanwhile makes each request do nothing.
    shell.set_theme(label, window_theme(theme));
    set_window_background(shell, theme, label);
    shell.eval(label, appearance_event_script(theme));
  }
  services.save_setting("theme", nlohmann::json(std::string(theme_name(theme))).dump());
  rebuild_menu_bar(services);
}

void apply_language(const AppearanceServices& services, LanguageChoice choice) {
  services.store_language_choice(choice);
  // Before any text is rebuilt, so the menus and the tray below are already in the new language.
  exchange_language(resolve_language(choice, system_languages()));
  services.save_setting("language", nlohmann::json(std::string(language_choice_name(choice))).dump());
  rebuild_menu_bar(services);
  services.refresh_tray();
  for (const auto& label : services.shell->window_labels()) services.shell->eval(label, language_reload_script(choice));
}

void rebuild_menu_bar(const AppearanceServices& services) {
  MenuBarInputs inputs;
  inputs.menu_keys = services.copy_menu_keys();
  if (services.recent_folders) inputs.recent_folders = services.recent_folders();
  inputs.updater_gate = services.updater_gate;
  inputs.theme = services.theme_setting();
  inputs.language = services.language_choice();
  inputs.session_word = std::string(kSessionWord);
  services.install_menu_bar(inputs);  // a failure keeps the old menu, unreported
}

void follow_desktop_appearance(const AppearanceServices& services) {
  if (services.theme_setting() != Theme::System) return;
  for (const auto& label : services.shell->window_labels()) set_window_background(*services.shell, Theme::System, label);
}

}  // namespace corvantel
