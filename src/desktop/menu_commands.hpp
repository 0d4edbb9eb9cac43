#pragma once
// The one handler for menu-bar and tray choices. The id is classified by plain logic; the action
// runs against `MenuServices`, whose members are the shell's operations (wired at start-up, faked
// in tests).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "core/language.hpp"

namespace corvantel::desktop {

namespace menu_action {
struct Quit {};
struct Reload {};
struct Discord {};
struct ShowLog {};
struct ShowLogs {};
struct QuickAsk {};
struct AppManage {};
struct OpenFolder {};
struct TrayManage {};
struct ClearRecent {};
struct RestartHost {};
struct RevealFolder {};
struct SettingsFile {};
struct CheckUpdates {};
struct StopRecording {};
struct RecordMeetings {};
struct Command { std::string text; bool operator==(const Command&) const = default; };
struct Session { int delta; bool operator==(const Session&) const = default; };
struct Theme { std::string name; bool operator==(const Theme&) const = default; };
struct Language { LanguageChoice choice; bool operator==(const Language&) const = default; };
struct ShowWindow { std::string label; bool operator==(const ShowWindow&) const = default; };
struct Recent { std::uint64_t index; bool operator==(const Recent&) const = default; };
struct Nothing {};
}  // namespace menu_action

using MenuAction =
    std::variant<menu_action::Nothing, menu_action::Quit, menu_action::Reload, menu_action::Discord,
                 menu_action::ShowLog, menu_action::ShowLogs, menu_action::QuickAsk, menu_action::AppManage,
                 menu_action::OpenFolder, menu_action::TrayManage, menu_action::ClearRecent, menu_action::RestartHost,
                 menu_action::RevealFolder, menu_action::SettingsFile, menu_action::CheckUpdates,
                 menu_action::StopRecording, menu_action::RecordMeetings, menu_action::Command, menu_action::Session,
                 menu_action::Theme, menu_action::Language, menu_action::ShowWindow, menu_action::Recent>;

MenuAction classify_menu_id(std::string_view id);

struct MenuServices {
  std::function<std::optional<std::string>()> target_window_label;
  std::function<void(const std::string& label, const std::string& event, const std::string& detail_json)>
      send_page_event_and_focus;
  std::function<void(const std::string& label, const std::string& script)> eval;
  std::function<void(const std::string& url)> open_external_link;
  std::function<void(const std::filesystem::path& path)> open_with_desktop;
  std::function<void(const std::filesystem::path& path)> reveal_in_file_manager;
  std::function<std::optional<std::filesystem::path>(const std::string& label)> host_log_path;
  std::function<std::optional<std::filesystem::path>()> log_folder;
  std::function<std::optional<std::filesystem::path>()> ensure_settings_file;
  std::function<bool(const std::string& label)> shows_host_page;
  std::function<std::optional<std::string>(const std::string& label)> host_folder;
  std::function<void(const std::string& label)> show_window;
  std::function<void(const std::string& label)> restart_host;
  std::function<void()> start_quit_confirmation;  // does nothing while one runs
  std::function<void()> toggle_quick_ask;
  std::function<void()> choose_folder_dialog;
  std::function<void()> clear_recent;
  std::function<void()> start_update_check;
  std::function<void()> stop_recording;
  std::function<void()> toggle_record_meetings;
  std::function<void(const std::string& theme)> apply_appearance;
  std::function<void(LanguageChoice choice)> apply_language;
  std::function<std::optional<std::string>(std::uint64_t index)> nth_recent_folder;
  std::function<void(const std::string& folder)> open_folder_path;
};

// The product's community page; its host is a setting of the build.
inline constexpr const char* kCommunityUrl = "https://corvantel.ai/discord/";

void handle_menu_event(std::string_view id, const MenuServices& services);

}  // namespace corvantel::desktop
