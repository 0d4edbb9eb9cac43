#include "platform/serial_queues.hpp"

#include <deque>
#include <mutex>
#include <unordered_map>

#include "platform/threads.hpp"

namespace corvantel::platform {
namespace {

struct Waiting {
  std::function<void()> task;
  std::function<void()> unstarted;
};

}  // namespace

struct SerialQueues::Shared {
  Spawn spawn;
  std::optional<std::size_t> max_waiting;
  std::mutex lock;
  // A name is here exactly while its thread runs, or is being started; its tasks wait in order.
  std::unordered_map<std::string, std::deque<Waiting>> waiting;
};

SerialQueues::SerialQueues(Spawn spawn, std::optional<std::size_t> max_waiting)
    : shared_(std::make_shared<Shared>()) {
  shared_->spawn = spawn ? std::move(spawn) : Spawn([](std::function<void()> body) {
    spawn_detached(std::move(body));
    return true;
  });
  shared_->max_waiting = max_waiting;
}

bool SerialQueues::run(const std::string& name, std::function<void()> task, std::function<void()> unstarted) const {
  {
    std::lock_guard guard(shared_->lock);
    auto [it, idle] = shared_->waiting.try_emplace(name);
    if (shared_->max_waiting && it->second.size() >= *shared_->max_waiting) return false;
    it->second.push_back({std::move(task), std::move(unstarted)});
    if (!idle) return true;
  }
  // A name's thread: started here by the task that finds the name idle, ends once the name has no
  // task left (the next task starts a new one). Detached: a task answers for itself.
  const bool started = shared_->spawn([shared = shared_, name] {
    for (;;) {
      std::function<void()> next;
      {
        std::lock_guard guard(shared->lock);
        auto it = shared->waiting.find(name);
        if (it->second.empty()) {
          shared->waiting.erase(it);
          return;
        }
        next = std::move(it->second.front().task);
        it->second.pop_front();
      }
      next();
    }
  });
  if (started) return true;
  // Tasks given meanwhile from other threads found the name busy and wait behind this one: none
  // of them has a thread to run on either.
  std::deque<Waiting> left;
  {
    std::lock_guard guard(shared_->lock);
    auto it = shared_->waiting.find(name);
    left = std::move(it->second);
    shared_->waiting.erase(it);
  }
  for (auto& waiting : left) {
    if (waiting.unstarted) waiting.unstarted();
  }
  return true;
}

}  // namespace corvantel::platform
