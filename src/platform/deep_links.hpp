#pragma once
// The deep-link facility: the links the shell holds as current (those it was started with, then
// the sole link of the latest second start) and the listeners of its events. The desktop reaches
// the shell through the scheme handler entry (desktop_entries), which starts the program with the
// link; a running shell gets it from the second start.

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace corvantel::platform {

class DeepLinks {
 public:
  using Listener = std::function<void(const std::string& payload)>;

  void set_current(std::vector<std::string> urls);
  std::vector<std::string> current() const;

  // Listeners live as long as the facility.
  void listen(std::string event, Listener listener);
  // Calls every listener of `event` in the order they were registered, on the calling thread,
  // with no lock held.
  void emit(const std::string& event, const std::string& payload) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> current_;
  std::vector<std::pair<std::string, Listener>> listeners_;
};

}  // namespace corvantel::platform
