#pragma once
// What the browser panel needs from the rest of the program: one record of narrow functions,
// wired once at start-up (app/browser_wiring) and filled with fakes by tests.

#include <chrono>
#include <functional>
#include <string>

#include "base/result.hpp"
#include "browser/pages.hpp"
#include "platform/window_shell.hpp"

namespace corvantel::browser {

using namespace std::chrono_literals;

// The product's waits, scaled down by tests.
struct BrowserTimings {
  // How long an opener waits for the main thread to place and announce a new tab.
  std::chrono::milliseconds tab_wait = 20s;
  // A media scope hidden for longer than this is closed by the next sweep.
  std::chrono::nanoseconds media_idle = 600s;
};

struct BrowserServices {
  platform::WindowShell* shell = nullptr;
  Pages* pages = nullptr;
  BrowserTimings timings;
  // The caller check of every browser command: "not allowed here" unless the calling webview
  // shows the status page or a host's page.
  std::function<Result<void>(const std::string& webview_label)> check_caller;
  // Runs `task` on the main thread: at once when called there, else queued without waiting.
  // False when it cannot be queued (the main loop has ended).
  std::function<bool(std::function<void()> task)> post_to_main;
  // Starts `body` on a detached thread of its own (the openers of tabs that pages ask for);
  // false when the thread could not be started, and `body` never runs.
  std::function<bool(std::function<void()> body)> start_thread;
  // The link policy, for an address a tab may not show: it opens it elsewhere, asks first, or
  // drops it. Called on the main thread.
  std::function<void(const std::string& window_label, const std::string& url)> route_external_link;
  // The monotonic clock.
  std::function<MonotonicTime()> now = [] { return std::chrono::steady_clock::now(); };
};

}  // namespace corvantel::browser
