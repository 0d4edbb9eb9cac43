#include "platform/serial_queues.hpp"

#include <deque>
#include <mutex>
#include <unordered_map>

#include "platform/threads.hpp"

namespace corvantel::platform {

struct SerialQueues::Shared {
  std::mutex lock;
  // A name is here exactly while its thread runs; its tasks wait in order.
  std::unordered_map<std::string, std::deque<std::function<void()>>> waiting;
};

SerialQueues::SerialQueues() : shared_(std::make_shared<Shared>()) {}

void SerialQueues::run(const std::string& name, std::function<void()> task) {
  {
    std::lock_guard guard(shared_->lock);
    auto [it, idle] = shared_->waiting.try_emplace(name);
    it->second.push_back(std::move(task));
    if (!idle) return;
  }
  // A name's thread: started here by the task that finds the name idle, ends once the name has no
  // task left (the next task starts a new one). Detached: a task answers for itself.
  spawn_detached([shared = shared_, name] {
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
}

}  // namespace corvantel::platform
