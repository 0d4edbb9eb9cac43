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
  // Starts a name's thread running `body`; false when no thread could be started.
  using Spawn = std::function<bool(std::function<void()> body)>;

  // `spawn` starts a name's thread (by default a detached thread of the shell's own, whose start
  // failing ends the program); `max_waiting` bounds how many tasks one name may have waiting
  // behind the one that runs.
  explicit SerialQueues(Spawn spawn = {}, std::optional<std::size_t> max_waiting = std::nullopt);

  // Any thread; returns at once. Queues `task` behind the earlier tasks of `name`; false when
  // `name` has `max_waiting` tasks waiting already, and the task is dropped. A task must not
  // throw. Copies share the queues.
  // When `spawn` cannot start the name's thread, no task waiting under the name runs: each one's
  // `unstarted` is called instead, in order, on the thread that called this (a task given none
  // is dropped), and the name is idle again, so its next task tries a new thread.
  bool run(const std::string& name, std::function<void()> task, std::function<void()> unstarted = {}) const;

 private:
  struct Shared;
  // Shared with the running threads, which may outlive this object (and its copies).
  std::shared_ptr<Shared> shared_;
};

}  // namespace corvantel::platform
