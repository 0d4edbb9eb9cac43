#include "desktop/menu_commands.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace corvantel::desktop {
namespace {

using namespace menu_action;

std::optional<std::uint64_t> unsigned_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<LanguageChoice> language_choice(std::string_view code) {
  static const std::array<std::pair<std::string_view, LanguageChoice>, 6> kChoices = {{
      {"system", LanguageChoice::System}, {"en", LanguageChoice::En}, {"ko", LanguageChoice::Ko},
      {"ja", LanguageChoice::Ja}, {"zh", LanguageChoice::Zh}, {"es", LanguageChoice::Es},
  }};
  for (auto [name, choice] : kChoices)
    if (code == name) return choice;
  return std::nullopt;
}

void open_settings(const MenuServices& s) {
  if (auto path = s.ensure_settings_file()) s.open_with_desktop(*path);
}

}  // namespace

MenuAction classify_menu_id(std::string_view id) {
  static const std::array<std::pair<std::string_view, MenuAction>, 16> kFixed = {{
      {"quit", Quit{}}, {"reload", Reload{}}, {"discord", Discord{}}, {"show-log", ShowLog{}},
      {"show-logs", ShowLogs{}}, {"quick-ask", QuickAsk{}}, {"app:manage", AppManage{}},
      {"open-folder", OpenFolder{}}, {"tray:manage", TrayManage{}}, {"clear-recent", ClearRecent{}},
      {"restart-host", RestartHost{}}, {"reveal-folder", RevealFolder{}}, {"settings-file", SettingsFile{}},
      {"check-updates", CheckUpdates{}}, {"stop-recording", StopRecording{}}, {"record-meetings", RecordMeetings{}},
  }};
  for (const auto& [name, action] : kFixed)
    if (id == name) return action;
  if (id.size() < 4) return Nothing{};
  if (id.starts_with("cmd:")) return Command{std::string(id.substr(4))};
  if (id.starts_with("session:")) return Session{id == "session:previous" ? -1 : 1};
  if (id.starts_with("theme:")) {
    auto name = id.substr(6);
    if (name == "system" || name == "light" || name == "dark") return Theme{std::string(name)};
    return Nothing{};
  }
  if (id.starts_with("language:")) {
    if (auto choice = language_choice(id.substr(9))) return Language{*choice};
    return Nothing{};
  }
  if (id.starts_with("window:")) return ShowWindow{std::string(id.substr(7))};
  if (id.starts_with("recent:")) {
    if (auto index = unsigned_decimal(id.substr(7))) return Recent{*index};
  }
  return Nothing{};
}

void handle_menu_event(std::string_view id, const MenuServices& s) {
  const std::optional<std::string> target = s.target_window_label();
  const auto action = classify_menu_id(id);
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, Quit>) s.start_quit_confirmation();
        else if constexpr (std::is_same_v<A, Reload>) { if (target) s.eval(*target, "window.location.reload()"); }
        else if constexpr (std::is_same_v<A, Discord>) s.open_external_link(kCommunityUrl);
        else if constexpr (std::is_same_v<A, ShowLog>) {
          if (!target) return;
          auto log = s.host_log_path(*target);
          std::error_code error;
          if (log && std::filesystem::exists(*log, error)) s.reveal_in_file_manager(*log);
        } else if constexpr (std::is_same_v<A, ShowLogs>) {
          auto folder = s.log_folder();
          if (!folder) return;
          std::error_code ignored;
          std::filesystem::create_directories(*folder, ignored);
          s.open_with_desktop(*folder);
        } else if constexpr (std::is_same_v<A, QuickAsk>) s.toggle_quick_ask();
        else if constexpr (std::is_same_v<A, AppManage>) {
          if (target && s.shows_host_page(*target)) s.send_page_event_and_focus(*target, "corvantel:manage", "null");
          else open_settings(s);
        } else if constexpr (std::is_same_v<A, OpenFolder>) s.choose_folder_dialog();
        else if constexpr (std::is_same_v<A, TrayManage>) {
          s.show_window("main");
          if (s.shows_host_page("main")) s.send_page_event_and_focus("main", "corvantel:manage", "null");
          else open_settings(s);
        } else if constexpr (std::is_same_v<A, ClearRecent>) s.clear_recent();
        else if constexpr (std::is_same_v<A, RestartHost>) { if (target) s.restart_host(*target); }
        else if constexpr (std::is_same_v<A, RevealFolder>) {
          if (!target) return;
          if (auto folder = s.host_folder(*target)) s.reveal_in_file_manager(*folder);
        } else if constexpr (std::is_same_v<A, SettingsFile>) open_settings(s);
        else if constexpr (std::is_same_v<A, CheckUpdates>) s.start_update_check();
        else if constexpr (std::is_same_v<A, StopRecording>) s.stop_recording();
        else if constexpr (std::is_same_v<A, RecordMeetings>) s.toggle_record_meetings();
        else if constexpr (std::is_same_v<A, Command>) {
          if (target) s.send_page_event_and_focus(*target, "corvantel:command", nlohmann::json(a.text).dump());
        } else if constexpr (std::is_same_v<A, Session>) {
          if (target) s.send_page_event_and_focus(*target, "corvantel:session", std::to_string(a.delta));
        } else if constexpr (std::is_same_v<A, Theme>) s.apply_appearance(a.name);
        else if constexpr (std::is_same_v<A, Language>) s.apply_language(a.choice);
        else if constexpr (std::is_same_v<A, ShowWindow>) s.show_window(a.label);
        else if constexpr (std::is_same_v<A, Recent>) {
          if (auto folder = s.nth_recent_folder(a.index)) s.open_folder_path(*folder);
        }
      },
      action);
}

}  // namespace corvantel::desktop
