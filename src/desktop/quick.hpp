#pragma once
// Quick Ask: a small window above all others, labelled "quick", that shows the current host's
// page in its compact form so the user can ask something without switching to the folder window.
//
// It is toggled by the "Quick Ask" menu and tray item, the quickAsk shortcut and Control twice
// (all on the main thread). A toggle that needs the window starts one short-lived thread
// (`quick_window_thread`), which builds, refreshes or brings the window forward through the
// window shell and ends.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/language.hpp"
#include "core/main_window.hpp"
#include "core/theme.hpp"
#include "core/window_events.hpp"
#include "platform/window_shell.hpp"

namespace corvantel::hosts {
class Hosts;
}

namespace corvantel::desktop {

inline constexpr std::string_view kQuickTitle = "Ask Corvantel";  // translated when shown
inline constexpr WindowSize kQuickWindowSize{640, 460};
inline constexpr WindowSize kQuickWindowMinimumSize{420, 300};

// The host page address the "quick" window was last given (without the Quick Ask query). Set
// when the window is built, replaced when the window follows its host to a new address of the
// same origin, never cleared.
struct Quick {
  std::mutex lock;
  std::optional<std::string> url;
};

struct QuickServices {
  platform::WindowShell* shell = nullptr;  // required
  Quick* quick = nullptr;                  // required
  // The registered host registry; a missing one is a broken invariant.
  std::function<hosts::Hosts&()> hosts;
  // The Shell's record of the folder window that last had the focus.
  std::function<std::optional<std::string>()> last_focused_main_label;
  std::function<void()> open_main_window;
  std::function<void(const std::string& label)> show_window;
  std::function<Theme()> theme_setting;
  std::function<LanguageChoice()> language_choice;
  // The page API and drag-region scripts, after the language script.
  std::vector<std::string> page_scripts;
  WebviewHandlers webview_handlers;
};

// The host page address with "&quick=1&session=quick" appended to its query; a fragment stays.
std::string quick_url(std::string_view page_address);

// The window as it is built, hidden, for the Quick Ask address `url`.
platform::WindowSpec quick_window_spec(const QuickServices& services, const std::string& url);

// Hides a shown and focused "quick"; otherwise starts `quick_window_thread` and returns at once.
void toggle_quick_ask(const QuickServices& services);

// Thread body: brings Quick Ask forward for the current host, building or rebuilding the window
// when it must show another origin; with no host the folder window opens instead, and a host
// without a page yet brings its folder window forward.
void quick_window_thread(const QuickServices& services);

// Host supervision, after pointing a host's own window at a new page address: an open "quick"
// follows it when the address keeps the origin it shows.
void update_quick_window(const QuickServices& services, const std::string& page_address);

}  // namespace corvantel::desktop
