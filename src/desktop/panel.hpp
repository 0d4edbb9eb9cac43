#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace corvantel::desktop {

// The "panel" window's page address and when it was last hidden.
struct Panel {
  std::mutex lock;
  std::optional<std::string> url;
  std::optional<std::chrono::steady_clock::time_point> last_hidden;
};

}  // namespace corvantel::desktop
