#include "hosts/status_pacer.hpp"

namespace corvantel::hosts {

bool StatusPacer::ask(Clock::time_point now) {
  if (!last_push_ || now - *last_push_ >= interval_) {
    last_push_ = now;
    waiting_ = false;
    return true;
  }
  waiting_ = true;
  return false;
}

std::optional<StatusPacer::Clock::time_point> StatusPacer::due() const {
  if (!waiting_) return std::nullopt;
  return *last_push_ + interval_;
}

bool StatusPacer::take_due(Clock::time_point now) {
  if (!waiting_ || now < *last_push_ + interval_) return false;
  return take_waiting(now);
}

bool StatusPacer::take_waiting(Clock::time_point now) {
  if (!waiting_) return false;
  waiting_ = false;
  last_push_ = now;
  return true;
}

}  // namespace corvantel::hosts
