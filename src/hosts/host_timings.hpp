#pragma once
// Every time span the host supervision waits on, with the product's values as defaults. Tests
// scale them; the product never changes them.

#include <array>
#include <chrono>
#include <cstddef>

namespace corvantel::hosts {

using namespace std::chrono_literals;

struct HostTimings {
  // Own service: restart after an unexpected stop, at most `crash_limit` times in `crash_window`.
  std::chrono::milliseconds restart_delay = 1s;
  std::chrono::milliseconds crash_window = 300s;
  std::size_t crash_limit = 3;
  // Attached host: the n-th failure in a row waits back_off_seconds[min(n, 4)] times this unit.
  // The seconds are also what the user reads ("Trying again in 5 s.").
  std::array<int, 5> back_off_seconds = {1, 2, 5, 10, 30};
  std::chrono::milliseconds back_off_unit = 1s;
  // "Stop:" then SIGTERM, then SIGKILL after this long.
  std::chrono::milliseconds stop_grace = 3s;
  // "Drain:" then up to this long for "Draining:" or an exit.
  std::chrono::milliseconds drain_timeout = 10s;
  // Polling of both waits above, and of waits for the start's decisions.
  std::chrono::milliseconds poll_interval = 50ms;
  // Status lines a service prints before its page is up reach the status page at most once per
  // this span (about a display frame), the latest one each time.
  std::chrono::milliseconds status_push_interval = 16ms;
};

}  // namespace corvantel::hosts
