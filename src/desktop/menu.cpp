#include "desktop/menu.hpp"

#include <glib.h>

#include "core/page_events.hpp"
#include "platform/shortcut.hpp"

namespace corvantel::desktop {
namespace {

using platform::Menu;
using platform::MenuItem;

// Invalid UTF-8 in a path is shown as U+FFFD rather than dropped or passed to GTK raw.
std::string valid_utf8(std::string_view text) {
  gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(fixed);
  g_free(fixed);
  return out;
}

MenuItem native(std::string_view role, std::string_view english) {
  return MenuItem::item(std::string(kNativePrefix) + std::string(role), translate(english));
}

// An item whose accelerator the page may replace through its menu keys.
MenuItem keyed(const MenuKeys& keys, std::string id, std::string text, std::string_view default_accelerator) {
  std::string accelerator(default_accelerator);
  if (auto it = keys.find(id); it != keys.end()) accelerator = it->second.value_or("");
  return MenuItem::item(std::move(id), std::move(text), gtk_accelerator(accelerator));
}

MenuItem fixed(std::string id, std::string_view english, std::string_view accelerator = {}) {
  return MenuItem::item(std::move(id), translate(english), gtk_accelerator(accelerator));
}

Menu file_menu(const MenuBarInputs& in) {
  Menu recent;
  for (std::size_t i = 0; i < in.recent.size(); ++i) {
    recent.push_back(MenuItem::item("recent:" + std::to_string(i),
                                    core::folder_display_name(in.recent[i]) + " \u2014 " + valid_utf8(in.recent[i])));
  }
  recent.push_back(MenuItem::separator());
  recent.push_back(fixed("clear-recent", "Clear Menu"));
  MenuItem open_recent = MenuItem::submenu(translate("Open Recent"), std::move(recent));
  open_recent.id = "recent";
  open_recent.enabled = !in.recent.empty();
  return {fixed("open-folder", "Open Folder…", "CmdOrCtrl+O"),
          std::move(open_recent),
          MenuItem::separator(),
          fixed("reveal-folder", "Reveal Folder", "CmdOrCtrl+Shift+R"),
          fixed("restart-host", "Restart Corvantel"),
          MenuItem::separator(),
          native("close-window", "Close Window")};
}

Menu edit_menu() {
  return {native("undo", "Undo"), native("redo", "Redo"), MenuItem::separator(), native("cut", "Cut"),
          native("copy", "Copy"), native("paste", "Paste"), native("select-all", "Select All")};
}

Menu view_menu(const MenuBarInputs& in) {
  Menu appearance;
  for (auto [value, english] : {std::pair{"system", "System"}, {"light", "Light"}, {"dark", "Dark"}}) {
    appearance.push_back(MenuItem::check(std::string("theme:") + value, translate(english), in.theme == value));
  }
  struct Choice {
    LanguageChoice choice;
    const char* id;
    std::string text;
  };
  const Choice languages[] = {
      {LanguageChoice::System, "language:system", translate("System")},
      {LanguageChoice::En, "language:en", "English"},
      {LanguageChoice::Ko, "language:ko", "한국어"},
      {LanguageChoice::Ja, "language:ja", "日本語"},
      {LanguageChoice::Zh, "language:zh", "简体中文"},
      {LanguageChoice::Es, "language:es", "Español"},
  };
  Menu language;
  for (const auto& l : languages) language.push_back(MenuItem::check(l.id, l.text, in.language == l.choice));
  MenuItem appearance_menu = MenuItem::submenu(translate("Appearance"), std::move(appearance));
  appearance_menu.id = "appearance";
  MenuItem language_menu = MenuItem::submenu(translate("Language"), std::move(language));
  language_menu.id = "language";
  return {fixed("reload", "Reload", "CmdOrCtrl+R"), MenuItem::separator(), std::move(appearance_menu),
          std::move(language_menu)};
}

Menu session_menu(const MenuBarInputs& in, const std::string& word) {
  auto with_word = [&](std::string_view english) { return translate_and_fill(english, {{"word", word}}); };
  const auto& k = in.keys;
  return {keyed(k, "cmd:/new", with_word("New {word}"), "CmdOrCtrl+N"),
          keyed(k, "cmd:/fork", with_word("Fork {word}"), ""),
          keyed(k, "cmd:/permissions", translate("Permissions"), ""),
          keyed(k, "cmd:/stop", translate("Stop Request"), "CmdOrCtrl+."),
          keyed(k, "cmd:/copy", with_word("Copy {word}"), "CmdOrCtrl+Shift+C"),
          keyed(k, "cmd:/compact", with_word("Compact {word}"), ""),
          keyed(k, "cmd:/clear", with_word("Clear {word}"), ""),
          MenuItem::separator(),
          keyed(k, "session:next", with_word("Next {word}"), "Ctrl+Tab"),
          keyed(k, "session:previous", with_word("Previous {word}"), "Ctrl+Shift+Tab"),
          MenuItem::separator(),
          keyed(k, "cmd:/undo", translate("Undo Last Change…"), ""),
          keyed(k, "cmd:/memory", translate("Memory"), ""),
          keyed(k, "cmd:/schedules", translate("Schedules"), "")};
}

Menu window_menu() {
  return {fixed("quick-ask", "Quick Ask"), MenuItem::separator(), native("minimize", "Minimize"),
          native("zoom", "Zoom"), native("full-screen", "Full Screen"), MenuItem::separator(),
          native("bring-all-to-front", "Bring All to Front")};
}

Menu help_menu(const MenuBarInputs& in) {
  return {keyed(in.keys, "cmd:/help", translate("Commands and Keys"), ""),
          MenuItem::separator(),
          fixed("show-log", "Show Log"),
          fixed("show-logs", "Show Logs Folder"),
          MenuItem::separator(),
          fixed("discord", "Discord Community")};
}

Menu product_menu(const MenuBarInputs& in) {
  MenuItem check_updates = fixed("check-updates", "Check for Updates…");
  check_updates.enabled = in.updater_gate;
  return {native("about", "About Corvantel"),
          std::move(check_updates),
          MenuItem::separator(),
          keyed(in.keys, "app:manage", translate("Settings…"), "CmdOrCtrl+,"),
          fixed("settings-file", "Open settings.json", "CmdOrCtrl+Alt+,"),
          MenuItem::separator(),
          native("hide", "Hide Corvantel"),
          native("hide-others", "Hide Others"),
          native("show-all", "Show All"),
          MenuItem::separator(),
          fixed("quit", "Quit Corvantel", "CmdOrCtrl+Q")};
}

}  // namespace

std::string gtk_accelerator(std::string_view accelerator) {
  if (accelerator.empty()) return {};
  auto parsed = platform::parse_shortcut(accelerator);
  if (!parsed) return {};
  std::string out;
  if (parsed->modifiers & platform::kControl) out += "<Primary>";
  if (parsed->modifiers & platform::kShift) out += "<Shift>";
  if (parsed->modifiers & platform::kAlt) out += "<Alt>";
  if (parsed->modifiers & platform::kSuper) out += "<Super>";
  return out + parsed->keysym;
}

platform::Menu build_menu_bar(const MenuBarInputs& inputs) {
  const std::string word = translate(inputs.session_word);
  return {MenuItem::submenu("Corvantel", product_menu(inputs)),
          MenuItem::submenu(translate("File"), file_menu(inputs)),
          MenuItem::submenu(translate("Edit"), edit_menu()),
          MenuItem::submenu(translate("View"), view_menu(inputs)),
          MenuItem::submenu(word, session_menu(inputs, word)),
          MenuItem::submenu(translate("Window"), window_menu()),
          MenuItem::submenu(translate("Help"), help_menu(inputs))};
}

}  // namespace corvantel::desktop
