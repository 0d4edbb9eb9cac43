#pragma once

#include <map>
#include <mutex>
#include <string>

namespace corvantel::desktop {

// OS permission answers by permission name.
struct Permissions {
  std::mutex lock;
  std::map<std::string, std::string> answers;
};

}  // namespace corvantel::desktop
