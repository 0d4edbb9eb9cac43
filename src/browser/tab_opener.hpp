#pragma once
// How a tab comes into being, and the handlers every tab carries.
//
// The opener builds the child webview, then lets a task on the main thread make it the scope's
// front tab, place the scope and announce its tabs, and waits for that task a bounded time. A tab
// page is an untrusted site: it gets no page API, may only show web addresses (anything else goes
// to the link policy), and its requests for new windows become new tabs of the same scope.

#include <cstdint>
#include <string>

#include "base/result.hpp"
#include "browser/browser_services.hpp"
#include "browser/scope_tabs.hpp"
#include "platform/window_shell.hpp"

namespace corvantel::browser {

inline constexpr const char* kMediaFeedsRefused = "Media feeds play in the Mac app";
inline constexpr const char* kTabOutcomeUnknown =
    "Tab creation outcome is unknown. Browser paused; inspect before resuming, do not repeat";
// "A session keeps at most 12 pages open: close one first".
std::string tab_limit_text();

// Where a new tab waits until it is placed: left of the page, at a common page size.
inline constexpr double kNewTabX = -1280;
inline constexpr double kNewTabY = 0;
inline constexpr double kNewTabWidth = 1280;
inline constexpr double kNewTabHeight = 800;

// Blocks: waits for the main thread to build the webview, then up to the tab wait for the main
// thread's task. On the main thread both run at once. The address must already be checked.
Result<ScopeTab> open_scope_tab(const BrowserServices& services, const std::string& window_label,
                                const std::string& scope, const std::string& address);

// The tab handlers; main thread.
void on_tab_page_load(const BrowserServices& services, const std::string& window_label, const std::string& scope,
                      std::uint32_t tab, platform::LoadEvent event, const std::string& url);
// Web addresses (and about:, blob:, data:) stay in the tab. Anything else is refused there and,
// when a user's gesture started it, handed to the link policy: a script never opens another
// program on its own, in any frame.
bool on_tab_navigation(const BrowserServices& services, const std::string& window_label, const std::string& url,
                       bool user_gesture);
// The request itself is always refused by the window shell. An address the tab could show opens
// as the scope's next tab, on a detached thread; any other goes where on_tab_navigation sends it.
void on_tab_new_window(const BrowserServices& services, const std::string& window_label, const std::string& scope,
                       const std::string& url, bool user_gesture);

// Thread body: opens the address as the scope's next tab when the window still exists; every
// refusal is dropped.
void new_window_tab_thread(const BrowserServices& services, const std::string& window_label, const std::string& scope,
                           const std::string& url);

}  // namespace corvantel::browser
