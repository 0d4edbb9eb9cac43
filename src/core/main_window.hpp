#pragma once
// The main window (label "main"): the folder window. It shows the status page while its host
// starts and the host's page once the host is ready. Built from worker threads; the window
// shell builds it on the main thread.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/language.hpp"
#include "core/shell.hpp"
#include "core/theme.hpp"
#include "platform/window_shell.hpp"

namespace corvantel {

inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kMainTitle = "Corvantel";  // not translated

struct WindowSize {
  int width;
  int height;
};
inline constexpr WindowSize kMainWindowSize{1200, 800};
inline constexpr WindowSize kFirstRunWindowSize{1100, 700};
inline constexpr WindowSize kMainWindowMinimumSize{820, 520};

inline constexpr std::string_view kLightBackground = "#FFFFFF";
inline constexpr std::string_view kDarkBackground = "#0A0A0A";

// The service's own product folders, whose contents tell a first run apart: the environment
// folder when set and not blank, else the home folder's fallback, then "corvantel". None when
// neither can be named.
struct ProductFolders {
  std::optional<std::filesystem::path> config;
  std::optional<std::filesystem::path> data;
};
ProductFolders product_folders();

// A first run: both folders named and listable (missing lists as empty), the config folder
// empty, and nothing in the data folder but "app" and "login-path".
bool is_first_run(const ProductFolders& folders);


// Runs at document start in every page of the main and Quick Ask windows: the language just
// chosen in this tab, else the shell's choice, goes to local storage, and the document's `lang`
// is set from it (at once and again on DOMContentLoaded).
std::string language_init_script(LanguageChoice choice, Language language);

// The home folder for a window opened without a folder: HOME, else the user database, else "".
std::string user_home_folder();

// Events for the page of "main" that arrive while its page is loading wait for the load to
// finish, so a folder handed over while the window is still coming up is not evaluated into a
// document that is about to be replaced.
class MainPageEvents {
 public:
  using Event = std::pair<std::string, std::string>;  // name, detail JSON

  // When no window "main" exists: forgets what waited for an earlier window and marks the next
  // page as loading. False when the window exists.
  bool reset_unless_window_exists(const platform::WindowShell& shell);
  // True when the page is loaded and the caller should send now; otherwise the event waits.
  bool send_now_or_hold(Event event);
  void page_started();
  // The events that waited, in arrival order; the page counts as loaded from here on.
  std::vector<Event> page_finished();

 private:
  std::mutex mutex_;
  bool loaded_ = false;
  std::vector<Event> waiting_;
};

// The three handlers every app webview gets; each webview gets a download handler of its own.
struct WebviewHandlers {
  std::function<std::function<void(const std::string& label, const platform::DownloadEvent&)>()> new_download_handler;
  std::function<bool(const std::string& label, const std::string& url, bool user_gesture)> on_navigation;
  std::function<void(const std::string& label, const std::string& url, bool user_gesture)> on_new_window;
};
platform::WindowSpec& add_webview_handlers(platform::WindowSpec& spec, const WebviewHandlers& handlers);

// What the main window needs from the rest of the shell.
struct MainWindowServices {
  platform::WindowShell* shell = nullptr;
  // The registered `Shell` record, whose main-window lock a creation holds; null before setup
  // has registered it.
  std::function<Shell*()> shell_record;
  std::atomic<bool>* at_login = nullptr;          // LoginStart: taken by the first build
  std::atomic<bool>* first_run_window = nullptr;  // FirstRunWindow: stored by every build
  std::function<Theme()> theme_setting;
  std::function<LanguageChoice()> language_choice;
  std::string heartbeat_script;
  // Scripts every page of the window gets after the language and heartbeat scripts: the page API
  // and the drag regions.
  std::vector<std::string> page_scripts;
  // Called after the window was built (its menu bar goes in here).
  std::function<void(const std::string& label)> on_window_created;
  std::function<void(const std::string& label, platform::LoadEvent event, const std::string& url)> on_page_load;
  WebviewHandlers webview_handlers;
  std::function<void(const std::string& label, const std::string& folder)> start_host;
  std::function<void()> save_open_folders;
  std::function<void()> refresh_tray;
  std::function<void(const std::string& label, std::string_view event, const std::string& detail_json)> send_page_event;
  std::function<void(const std::string& label)> show_window;
  std::shared_ptr<MainPageEvents> page_events = std::make_shared<MainPageEvents>();
};

// Light or dark from the theme; for System, what the window shows (light when it cannot tell).
void set_window_background(platform::WindowShell& shell, Theme theme, const std::string& label);

// Worker threads only. Builds "main" on the status page and starts its host in `folder`. False
// when a main window existed already (nothing was done); true otherwise, also when the build
// failed (silently: no window, no host). Holds `Shell`'s main-window lock from its check for an
// existing window to the end of the build, and stores the first-run test into FirstRunWindow
// before building. The main thread never takes that lock, so waiting for it there cannot block.
bool create_main_window(const MainWindowServices& services, const std::string& folder);

// Thread body: the main window on the home folder, or the existing one brought forward.
void main_window_thread(const MainWindowServices& services);

// Shows the main window, or starts `main_window_thread` when there is none. Returns at once.
void open_main_window(const MainWindowServices& services);

// Hands an event to the page of "main" (waiting for a page that is still loading), then focuses
// the window.
void send_main_page_event_and_focus(const MainWindowServices& services, std::string_view event,
                                    const std::string& detail_json);

}  // namespace corvantel
