#pragma once
// What the command dispatcher and the shell's own commands need from the rest of the program:
// one record of narrow functions, wired once by the program entry. Tests fill it with recording
// fakes. A function left empty makes the commands that need it answer kNotAvailable, so a
// command whose subsystem is not wired in fails clearly instead of pretending to work.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "core/language.hpp"
#include "platform/ipc_call.hpp"

namespace corvantel::core {

// id -> accelerator text, or none when the user removed the key.
using MenuKeys = std::map<std::string, std::optional<std::string>>;

inline constexpr const char* kNotAvailable = "not available in this build";

// One page call on its way through the dispatcher. Owns the reply: whoever holds it last answers.
struct Invocation {
  std::string name;
  std::optional<nlohmann::json> payload;  // none: a raw byte body
  std::string label;  // the calling webview
  std::string window_label;  // the window that holds it
  platform::IpcReply reply;
  // The body as the page sent it, for readers that must see what the parsed value hides (the
  // order of an object's keys, a key given twice).
  std::string body{};
};

struct CommandServices {
  // --- caller checks ---
  // The calling webview's current address, read at the time of the call.
  std::function<std::optional<std::string>(const std::string& label)> webview_url;
  // Whether the Hosts state is registered yet, and whether an address has the origin of any
  // host's current or last page address.
  std::function<bool()> hosts_registered;
  std::function<bool(const std::string& url)> is_host_origin;
  // Runs a task command's work off the calling thread.
  std::function<void(std::function<void()>)> run_task;

  // --- shell core ---
  std::function<std::vector<std::string>()> recent_folders;
  std::function<std::optional<nlohmann::json>(const std::string& label)> host_status;
  std::function<std::optional<std::string>()> home_folder;
  std::string version;
  std::function<std::string()> shortcut;
  // The `theme` of settings.json as read now ("system" when missing or ignored).
  std::function<std::string()> settings_theme;
  std::function<std::string()> theme_setting;  // "system", "light" or "dark"
  std::function<void(const std::string& theme)> apply_appearance;
  std::function<LanguageChoice()> language_choice;
  std::function<void(LanguageChoice)> apply_language;
  // Swaps the stored menu keys for `keys` and returns the previous ones (under the menu lock).
  std::function<MenuKeys(MenuKeys keys)> swap_menu_keys;
  // Sets the company-words flag and returns its previous value (under the menu lock).
  std::function<bool(bool company)> exchange_company_words;
  std::function<void()> rebuild_menu_bar;
  std::function<std::optional<std::string>(const std::string& label)> take_installed_folder;
  std::function<void(const std::string& label, const std::string& event, const std::string& detail)> send_page_event;
  // Sets the window title; an error of the window shell is answered as its text.
  std::function<Result<void>(const std::string& window_label, const std::string& title)> set_window_title;
  // Takes the first-run flag (exchange with false) and returns its old value.
  std::function<bool()> take_first_run;
  std::function<void(const std::string& window_label)> maximize_window;
  std::function<void(const std::string& folder)> open_folder_path;
  std::function<void()> choose_folder_dialog;
  // Blocks until the user answers the native folder picker; none when cancelled.
  std::function<std::optional<std::string>()> pick_folder;
  std::function<void(const std::string& label)> restart_host;
  std::function<std::optional<std::string>(const std::string& label)> host_log_path;
  std::function<void(const std::string& path)> reveal_in_file_manager;

  // --- commands whose bodies live in other subsystems (arguments already read and checked) ---
  // The caller's label and its current address (read after the caller check).
  std::function<Result<nlohmann::json>(const std::string& label, const std::string& caller_address)> host_address;
  std::function<Result<nlohmann::json>(const std::string& label, bool visible)> page_alive;
  std::function<nlohmann::json()> join_take;
  std::function<nlohmann::ordered_json()> connect_take;  // {"state", "code"} in that order
  std::function<Result<nlohmann::json>(const std::string& path)> download_open;
  std::function<Result<nlohmann::json>(double height)> panel_height;
  // The target is any JSON value; none when absent or null.
  std::function<Result<nlohmann::json>(const std::optional<nlohmann::json>& target)> panel_open;
  std::function<Result<nlohmann::ordered_json>(const std::string& id)> permissions_ask;
  std::function<Result<nlohmann::ordered_json>()> permissions_list;
  // The update commands keep their answer's keys in the order they are written.
  std::function<Result<nlohmann::ordered_json>()> update_state;
  std::function<Result<nlohmann::ordered_json>()> update_later;
  // Blocks (verification, install, host shutdown): the dispatcher runs it on a worker.
  std::function<Result<nlohmann::ordered_json>()> update_apply;
  // The browser commands read their own arguments, run check_page_origin and answer the call
  // themselves, on the task they were started on.
  std::function<void(Invocation invocation)> browser_command;
};

}  // namespace corvantel::core
