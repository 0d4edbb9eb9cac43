#include "platform/serial_queues.hpp"

#include <deque>
#include <mutex>
#include <unordered_map>

#include "platform/threads.hpp"

namespace corvantel::platform {

struct SerialQueues::Shared {
  Spawn spawn;
  std::optional<std::size_t> max_waiting;
  std::mutex lock;
  // A name is here exactly while its thread runs; its tasks wait in order.
  std::unordered_map<std::string, std::deque<std::function<void()>>> waiting;
};

SerialQueues::SerialQueues(Spawn spawn, std::optional<std::size_t> max_waiting)
    : shared_(std::make_shared<Shared>()) {
  shared_->spawn = spawn ? std::move(spawn) : Spawn([](std::function<void()> body) { spawn_detached(std::move(body)); });
  shared_->max_waiting = max_waiting;
}

bool SerialQueues::run(const std::string& name, std::function<void()> task) const {
  {
    std::lock_guard guard(shared_->lock);
    auto [it, idle] = shared_->waiting.try_emplace(name);
    if (shared_->max_waiting && it->second.size() >= *shared_->max_waiting) return false;
    it->second.push_back(std::move(task));
    if (!idle) return true;
  }
  // A name's thread: started here by the task that finds the name idle, ends once the name has no
  // task left (the next task starts a new one). Detached: a task answers for itself.
  shared_->spawn([shared = shared_, name] {
    for (;;) {
      std::function<void()> next;
      {
        std::lock_guard guard(shared->lock);
        auto it = shared->waiting.find(name);
        if (it->second.empty()) {
          shared->waiting.erase(it);
          return;
        }
        next = std::move(it->second.front());
        it->second.pop_front();
      }
      next();
    }
  });
  return true;
}

}  // namespace corvantel::platform
