#include "core/shell_commands.hpp"

#include <glib.h>
#include <sys/stat.h>

#include "core/page_events.hpp"

namespace corvantel::core {
namespace {

constexpr std::string_view kOpenFolderEvent = "corvantel:open-folder";

std::string_view choice_code(LanguageChoice choice) {
  switch (choice) {
    case LanguageChoice::En: return "en";
    case LanguageChoice::Ko: return "ko";
    case LanguageChoice::Ja: return "ja";
    case LanguageChoice::Zh: return "zh";
    case LanguageChoice::Es: return "es";
    case LanguageChoice::System: break;
  }
  return "system";
}

bool is_control(gunichar c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace

Answer page_state(const std::string& label, CommandServices& s) {
  Answer recent = Answer::array();
  if (s.recent_folders) {
    for (const auto& folder : s.recent_folders()) {
      Answer entry = Answer::object();
      entry["name"] = folder_display_name(folder);
      entry["path"] = lossy_utf8(folder);
      recent.push_back(std::move(entry));
    }
  }
  Answer state = Answer::object();
  std::optional<nlohmann::json> status = s.host_status ? s.host_status(label) : std::nullopt;
  state["status"] = status ? Answer(*status) : Answer(nullptr);
  state["recent"] = std::move(recent);
  std::optional<std::string> home = s.home_folder ? s.home_folder() : std::nullopt;
  state["home"] = home ? Answer(lossy_utf8(*home)) : Answer(nullptr);
  state["version"] = s.version;
  state["shortcut"] = s.shortcut ? s.shortcut() : std::string();
  state["overlay"] = false;
  state["language"] = std::string(language_code(current_language()));
  state["theme"] = s.settings_theme ? s.settings_theme() : std::string("system");
  return state;
}

Result<Answer> open_recent(const std::string& path, CommandServices& s) {
  std::vector<std::string> recent = s.recent_folders ? s.recent_folders() : std::vector<std::string>{};
  for (const auto& folder : recent) {
    if (folder != path) continue;
    if (!s.open_folder_path) return fail(kNotAvailable);
    s.open_folder_path(folder);
    return Answer(nullptr);
  }
  return fail(kNotARecentFolder);
}

Answer restart_host_command(const std::string& label, CommandServices& s) {
  if (s.restart_host) s.restart_host(label);
  return nullptr;
}

Answer show_log(const std::string& label, CommandServices& s) {
  std::optional<std::string> path = s.host_log_path ? s.host_log_path(label) : std::nullopt;
  struct stat info {};
  if (path && ::stat(path->c_str(), &info) == 0 && s.reveal_in_file_manager) s.reveal_in_file_manager(*path);
  return nullptr;
}

Answer choose_folder(CommandServices& s) {
  if (s.choose_folder_dialog) s.choose_folder_dialog();
  return nullptr;
}

Answer pick_folder_for_app(CommandServices& s) { return choose_folder(s); }

Answer pick_folder_path(CommandServices& s) {
  std::optional<std::string> folder = s.pick_folder ? s.pick_folder() : std::nullopt;
  if (!folder) return nullptr;
  return lossy_utf8(*folder);
}

Answer appearance_get(CommandServices& s) { return s.theme_setting ? s.theme_setting() : std::string("system"); }

Result<Answer> appearance_set(const std::string& appearance, CommandServices& s) {
  if (appearance != "system" && appearance != "light" && appearance != "dark") return fail(kNotAnAppearance);
  if (!s.apply_appearance) return fail(kNotAvailable);
  s.apply_appearance(appearance);
  return Answer(nullptr);
}

Answer language_get(CommandServices& s) {
  return std::string(choice_code(s.language_choice ? s.language_choice() : LanguageChoice::System));
}

Result<Answer> language_set(const std::string& language, CommandServices& s) {
  static constexpr LanguageChoice kChoices[] = {LanguageChoice::System, LanguageChoice::En, LanguageChoice::Ko,
                                                LanguageChoice::Ja, LanguageChoice::Zh, LanguageChoice::Es};
  for (auto choice : kChoices) {
    if (choice_code(choice) != language) continue;
    if (!s.apply_language) return fail(kNotAvailable);
    s.apply_language(choice);
    return Answer(nullptr);
  }
  return fail(kNotALanguage);
}

MenuKeys filter_menu_keys(const MenuKeys& keys) {
  MenuKeys kept;
  for (const auto& [id, accelerator] : keys) {
    if (id.starts_with("cmd:/") || id == "app:manage" || id == "session:next" || id == "session:previous") {
      kept.emplace(id, accelerator);
    }
  }
  return kept;
}

bool same_menu_keys(const MenuKeys& a, const MenuKeys& b) { return a == b; }

Answer menu_keys(const MenuKeys& keys, CommandServices& s) {
  MenuKeys filtered = filter_menu_keys(keys);
  if (!s.swap_menu_keys) return nullptr;
  // The swap holds the menu lock; the rebuild takes it again, so it runs after.
  MenuKeys previous = s.swap_menu_keys(filtered);
  if (!same_menu_keys(previous, filtered) && s.rebuild_menu_bar) s.rebuild_menu_bar();
  return nullptr;
}

Answer menu_words(bool company, const std::string& label, CommandServices& s) {
  if (s.exchange_company_words) {
    bool previous = s.exchange_company_words(company);
    if (previous != company && s.rebuild_menu_bar) s.rebuild_menu_bar();
  }
  std::optional<std::string> folder = s.take_installed_folder ? s.take_installed_folder(label) : std::nullopt;
  if (folder && s.send_page_event) {
    s.send_page_event(label, std::string(kOpenFolderEvent),
                      nlohmann::json(lossy_utf8(*folder)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  return nullptr;
}

std::string clean_window_title(std::string_view title) {
  std::string valid = lossy_utf8(title);
  std::string kept;
  std::size_t count = 0;
  const char* end = valid.data() + valid.size();
  for (const char* p = valid.data(); p < end && count < kWindowTitleMaxChars; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (is_control(c)) continue;
    kept.append(p, g_utf8_next_char(p) - p);
    ++count;
  }
  return kept.empty() ? std::string(kDefaultWindowTitle) : kept;
}

Result<Answer> window_title(const std::string& title, const std::string& window_label, CommandServices& s) {
  if (!s.set_window_title) return fail(kNotAvailable);
  if (auto set = s.set_window_title(window_label, clean_window_title(title)); !set) return fail(set.error());
  return Answer(nullptr);
}

Answer first_run_window(const std::string& label, CommandServices& s) {
  if (label == "main" && s.take_first_run && s.take_first_run() && s.maximize_window) s.maximize_window("main");
  return nullptr;
}

}  // namespace corvantel::core
