#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace corvantel::desktop {

// The "quick" window's page address.
struct Quick {
  std::mutex lock;
  std::optional<std::string> url;
};

}  // namespace corvantel::desktop
