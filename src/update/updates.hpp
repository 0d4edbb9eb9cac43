#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace corvantel::update {

struct UpdateState {
  std::optional<std::string> ready_version;
  std::optional<double> progress;
  std::optional<std::string> dismissed_version;
};

// The last line written to updates.log, and the update status, each under its own lock.
struct Updates {
  std::mutex log_lock;
  std::optional<std::string> last_logged;
  std::mutex state_lock;
  UpdateState state;
};

}  // namespace corvantel::update
