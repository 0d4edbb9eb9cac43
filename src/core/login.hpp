#pragma once

#include <atomic>

namespace corvantel {

// Whether this start came from the login entry. The first main window takes the flag (exchanging
// it with false), so only that window of a start at login stays hidden.
struct LoginStart {
  std::atomic<bool> at_login;
  explicit LoginStart(bool at_login_start) : at_login(at_login_start) {}
};

}  // namespace corvantel
