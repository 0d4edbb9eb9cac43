#pragma once
// The page heartbeat and its watchdog: the top page of a folder window proves that it still
// draws by calling "page_alive" from an animation frame every few seconds; a page that stays
// silent while its window is shown is reloaded.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/window_shell.hpp"

namespace corvantel::hosts {

class Hosts;

using namespace std::chrono_literals;
using PageClock = std::chrono::steady_clock;

// What the heartbeat and the watchdog wait on, with the product's values as defaults.
struct PageWatchdogTimings {
  std::chrono::milliseconds beat_interval = 5s;  // the page's own beat
  std::chrono::milliseconds scan_interval = 5s;  // between two scans, and before the first
  std::chrono::milliseconds stall_limit = 20s;   // no sign of life for this long: reload
};

struct PageBeat {
  PageClock::time_point visible_since;            // start of the current visible period
  std::optional<PageClock::time_point> last_beat;  // absent only while a record is being made
  bool hidden = false;                             // the latest beat said the page was not visible
  bool operator==(const PageBeat&) const = default;
};

// Page heartbeats by webview label; only webviews that sent an accepted beat have a record.
struct PageAlive {
  std::mutex lock;
  std::map<std::string, PageBeat> beats;
};

// The page script, for the top frame of every page of the main window, at document start.
std::string heartbeat_script(std::chrono::milliseconds beat_interval = PageWatchdogTimings{}.beat_interval);

// The command's body after its caller check: records a beat of the calling webview.
void page_alive(PageAlive& alive, const std::string& label, bool visible);
// Restarts the label's visible period (a load, focus or reload); makes no record.
void stamp_page_alive(PageAlive& alive, const std::string& label);
void forget_page_alive(PageAlive& alive, const std::string& label);
// The main window's page-load handler: every load event, started or finished, stamps.
void on_page_load(PageAlive& alive, const std::string& label);

// "Window {label}: its page stopped drawing for {seconds} s; reloading it"
std::string stopped_drawing_line(const std::string& label, std::chrono::milliseconds stall_limit);

struct PageWatchdogServices {
  platform::WindowShell* shell = nullptr;  // required
  // The address to load into a stalled page's webview; none loads nothing.
  std::function<std::optional<std::string>(const std::string& label)> reload_address;
  // The log folder; the line goes to the "main" host's log in it.
  std::function<std::optional<std::filesystem::path>()> log_folder;
};

// A host's page when it has one, else the status page; without a host, the webview's own address.
std::optional<std::string> choose_reload_address(const Hosts* hosts, platform::WindowShell& shell,
                                                 const std::string& label);

// One pass over the records: forgets those whose window is gone and reloads stalled pages.
void scan_pages(PageAlive& alive, const PageWatchdogServices& services, const PageWatchdogTimings& timings);

// Scans every `scan_interval` until `stop` is requested.
void run_page_watchdog(PageAlive& alive, const PageWatchdogServices& services, const PageWatchdogTimings& timings,
                       std::stop_token stop);

// The thread body that setup starts once; it runs for the whole process.
[[noreturn]] void page_watchdog_thread(PageAlive& alive, PageWatchdogServices services,
                                       PageWatchdogTimings timings = {});

}  // namespace corvantel::hosts
