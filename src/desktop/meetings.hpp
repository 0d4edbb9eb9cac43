#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace corvantel::desktop {

// The meetings recorder: which recording runs, and its process with the write end of its input.
struct Meetings {
  std::mutex lock;
  std::uint64_t generation = 0;
  std::optional<std::string> recording;
  std::optional<pid_t> recorder;
  std::optional<int> recorder_input;
};

}  // namespace corvantel::desktop
