#pragma once
// Work that must reach its destination in the order it was given, kept apart by name: the tasks
// of one name run one after another, on a thread of that name's own, so a slow task holds up only
// the tasks queued behind it under the same name.

#include <functional>
#include <memory>
#include <string>

namespace corvantel::platform {

class SerialQueues {
 public:
  SerialQueues();

  // Any thread. Queues `task` behind the earlier tasks of `name`. A task must not throw.
  void run(const std::string& name, std::function<void()> task);

 private:
  struct Shared;
  // Shared with the running threads, which may outlive this object (and its copies).
  std::shared_ptr<Shared> shared_;
};

}  // namespace corvantel::platform
