#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace corvantel::desktop {

// A join link waiting for the page to take it.
struct Joining {
  std::mutex lock;
  std::optional<std::string> pending;
};

}  // namespace corvantel::desktop
