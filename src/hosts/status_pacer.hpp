#pragma once
// Paces the status pushes of one host's watch. A service may print a million short lines before
// it announces its page, and each would become a script queued for the main loop and run by the
// page, which shows only the latest status anyway. A push reads the host's status when it goes
// out, so one push at the end of an interval stands for every status asked for during it.

#include <chrono>
#include <optional>

namespace corvantel::hosts {

class StatusPacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit StatusPacer(Clock::duration interval) : interval_(interval) {}

  // A newer status is to be shown. True: push it now. False: a push waits until `due()`, and
  // stands for this status and for every one asked for before it goes out.
  bool ask(Clock::time_point now);
  // When the waiting push is to go out; none when nothing waits.
  std::optional<Clock::time_point> due() const;
  // True when a push waits and `now` has reached its time; from then nothing waits.
  bool take_due(Clock::time_point now);
  // True when a push waits, whatever the time: it goes out now, ahead of what must not overtake
  // it (the host's page replacing the status page, the status at the end of the output).
  bool take_waiting(Clock::time_point now);

 private:
  Clock::duration interval_;
  std::optional<Clock::time_point> last_push_;
  bool waiting_ = false;
};

}  // namespace corvantel::hosts
