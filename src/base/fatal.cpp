#include "base/fatal.hpp"

#include <unistd.h>

#include <string>

namespace corvantel {

void fatal(std::string_view message) {
  // One write, so the line is not interleaved with other threads' output; _exit, because other
  // threads may hold locks that atexit handlers or static destructors would need.
  std::string line = "corvantel: fatal: ";
  line.append(message);
  line.push_back('\n');
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
  ::_exit(kFatalExitStatus);
}

}  // namespace corvantel
