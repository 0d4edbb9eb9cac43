#pragma once

#include <mutex>
#include <set>
#include <string>

namespace corvantel::hosts {

// Host page origins that were granted the page capabilities.
struct Allowed {
  std::mutex lock;
  std::set<std::string> origins;
};

}  // namespace corvantel::hosts
