#include "platform/main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace corvantel::platform {
namespace {

// Signals a waiting run_on_main_sync caller once, whether the task ran or was dropped.
class Completion {
 public:
  void finish() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return done_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
};

struct Task {
  std::function<void()> fn;
  std::shared_ptr<Completion> completion;

  Task(std::function<void()> f, std::shared_ptr<Completion> c) : fn(std::move(f)), completion(std::move(c)) {}
  Task(Task&&) = default;
  Task& operator=(Task&&) = default;
  ~Task() {
    if (completion) completion->finish();
  }
};

struct MainQueue {
  std::mutex mutex;
  std::deque<Task> tasks;
  bool scheduled = false;
  bool closed = false;
};

MainQueue& queue() {
  static MainQueue q;
  return q;
}

std::atomic<std::thread::id> g_main_thread_id{};

gboolean drain_queue(gpointer) {
  auto& q = queue();
  for (;;) {
    std::optional<Task> task;
    {
      std::lock_guard lock(q.mutex);
      if (q.tasks.empty()) {
        q.scheduled = false;
        return G_SOURCE_REMOVE;
      }
      task.emplace(std::move(q.tasks.front()));
      q.tasks.pop_front();
    }
    if (task->fn) task->fn();
  }
}

bool post(Task task) {
  auto& q = queue();
  bool schedule = false;
  {
    std::lock_guard lock(q.mutex);
    if (q.closed) return false;  // `task` is destroyed here, releasing any waiter
    q.tasks.push_back(std::move(task));
    if (!q.scheduled) {
      q.scheduled = true;
      schedule = true;
    }
  }
  if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, drain_queue, nullptr, nullptr);
  return true;
}

}  // namespace

void bind_main_thread() { g_main_thread_id.store(std::this_thread::get_id()); }

bool is_main_thread() { return g_main_thread_id.load() == std::this_thread::get_id(); }

void run_on_main(std::function<void()> fn) { post(Task(std::move(fn), nullptr)); }

bool try_run_on_main(std::function<void()> fn) { return post(Task(std::move(fn), nullptr)); }

void run_on_main_sync(std::function<void()> fn) {
  if (is_main_thread()) {
    fn();
    return;
  }
  auto completion = std::make_shared<Completion>();
  post(Task(std::move(fn), completion));
  completion->wait();
}

void close_main_queue() {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(queue().mutex);
    queue().closed = true;
    dropped.swap(queue().tasks);
  }
  // `dropped` is destroyed outside the lock, releasing sync waiters.
}

void reopen_main_queue_for_tests() {
  std::lock_guard lock(queue().mutex);
  queue().closed = false;
}

}  // namespace corvantel::platform
