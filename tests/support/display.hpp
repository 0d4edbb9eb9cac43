#pragma once
// Helpers for tests that run under the test display (run-with-display.sh).

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace corvantel::test {

// The X window id of a visible window whose title matches `title_regex` (xdotool), or empty.
std::string find_visible_window(const std::string& title_regex);

// The X window ids of the visible windows of process `pid` (xdotool), in no particular order.
std::vector<std::string> visible_windows_of(int pid);

// Asks the window to close as a window manager does when the user clicks its close button
// (WM_DELETE_WINDOW). False when the display or the window cannot be reached.
bool request_window_close(const std::string& window_id);

// How many windows are mapped straight on the screen without a window manager's say, as a menu
// or other popup of GTK 3 is; -1 without a display.
int mapped_popups();

// A window of another program, mapped over the box of the screen (in its colour, 0xRRGGBB on the
// test display's true-colour screen) for as long as it lives, without a window manager's say.
class CoveringWindow {
 public:
  CoveringWindow(int x, int y, int width, int height, unsigned long rgb);
  ~CoveringWindow();
  CoveringWindow(const CoveringWindow&) = delete;
  CoveringWindow& operator=(const CoveringWindow&) = delete;

 private:
  void* display_;  // Display*
  unsigned long window_ = 0;
};

// Iterates the default main context until `done` holds or `timeout` passes; for in-process GTK tests.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace corvantel::test
