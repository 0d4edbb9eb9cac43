#include "support/display.hpp"

#include <glib.h>

#include "support/process.hpp"

namespace corvantel::test {

std::string find_visible_window(const std::string& title_regex) {
  auto found = run_process({"xdotool", "search", "--onlyvisible", "--name", title_regex}, {}, std::chrono::seconds(10));
  if (found.status.code != 0) return {};
  auto end = found.out.find('\n');
  return found.out.substr(0, end);
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

}  // namespace corvantel::test
