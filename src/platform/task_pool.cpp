#include "platform/task_pool.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "base/fatal.hpp"

namespace corvantel::platform {
namespace {

struct Pool {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;

  Pool() {
    for (int i = 0; i < kTaskPoolThreads; ++i) {
      // Pool worker: started here on first use, never ends (detached; the process exit ends it).
      try {
        std::thread([this] { work(); }).detach();
      } catch (...) {
        fatal("failed to spawn thread");
      }
    }
  }

  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return !tasks.empty(); });
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      task();
    }
  }
};

Pool& pool() {
  // Leaked on purpose: workers may still run when static destructors do.
  static Pool* shared = new Pool();
  return *shared;
}

}  // namespace

void run_task(std::function<void()> task) {
  auto& p = pool();
  {
    std::lock_guard lock(p.mutex);
    p.tasks.push_back(std::move(task));
  }
  p.wake.notify_one();
}

}  // namespace corvantel::platform
