#pragma once
// Work that must reach its destination in the order it was given, kept apart by name: the tasks
// of one name run one after another, on a thread of that name's own, so a slow task holds up only
// the tasks queued behind it under the same name.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvantel::platform {

class SerialQueues {
 public:
  using Spawn = std::function<void(std::function<void()> body)>;

  // `spawn` starts a name's thread (by default a detached thread of the shell's own);
  // `max_waiting` bounds how many tasks one name may have waiting behind the one that runs.
  explicit SerialQueues(Spawn spawn = {}, std::optional<std::size_t> max_waiting = std::nullopt);

  // Any thread; returns at once. Queues `task` behind the earlier tasks of `name`; false when
  // `name` has `max_waiting` tasks waiting already, and the task is dropped. A task must not
  // throw. Copies share the queues.
  bool run(const std::string& name, std::function<void()> task) const;

 private:
  struct Shared;
  // Shared with the running threads, which may outlive this object (and its copies).
  std::shared_ptr<Shared> shared_;
};

}  // namespace corvantel::platform
