#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace corvantel::desktop {

struct ConnectLink {
  std::string state;
  std::string code;
};

// A connect link waiting for the page to take it.
struct Connecting {
  std::mutex lock;
  std::optional<ConnectLink> pending;
};

}  // namespace corvantel::desktop
