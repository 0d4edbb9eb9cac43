#pragma once
// Helpers for tests that run under the test display (run-with-display.sh).

#include <chrono>
#include <functional>
#include <string>

namespace corvantel::test {

// The X window id of a visible window whose title matches `title_regex` (xdotool), or empty.
std::string find_visible_window(const std::string& title_regex);

// Iterates the default main context until `done` holds or `timeout` passes; for in-process GTK tests.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace corvantel::test
