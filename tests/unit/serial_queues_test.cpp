// Work kept in order by name: the tasks of one name run one at a time in the order given, and
// one name's slow task holds up no other name.

#include "platform/serial_queues.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/process.hpp"

namespace corvantel::platform {
namespace {

using namespace std::chrono_literals;

// A gate a task waits at until the test opens it.
class Gate {
 public:
  void open() {
    std::lock_guard guard(lock_);
    open_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return open_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

TEST(SerialQueues, TheTasksOfOneNameRunOneAtATimeInTheOrderGiven) {
  SerialQueues queues;
  std::mutex lock;
  std::vector<int> ran;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  Gate first;
  constexpr int kTasks = 2000;
  auto task = [&](int i) {
    return [&, i] {
      if (running.fetch_add(1) != 0) overlapped = true;
      // Room for a second worker, were there one, to start the next task meanwhile.
      std::this_thread::yield();
      {
        std::lock_guard guard(lock);
        ran.push_back(i);
      }
      running.fetch_sub(1);
    };
  };
  // The first task waits, so half the others queue up behind it; the rest come while they run.
  queues.run("main", [&] { first.wait(); });
  for (int i = 0; i < kTasks / 2; ++i) queues.run("main", task(i));
  first.open();
  for (int i = kTasks / 2; i < kTasks; ++i) queues.run("main", task(i));
  ASSERT_TRUE(test::wait_until([&] { std::lock_guard guard(lock); return ran.size() == kTasks; }, 30s));
  EXPECT_FALSE(overlapped);
  for (int i = 0; i < kTasks; ++i) ASSERT_EQ(ran[i], i) << "task " << i;

  // A task given once the queue has run dry still runs, whether or not its thread has ended yet.
  std::atomic<bool> later{false};
  queues.run("main", [&] { later = true; });
  EXPECT_TRUE(test::wait_until([&] { return later.load(); }, 10s));
}

TEST(SerialQueues, ASlowTaskHoldsUpOnlyItsOwnName) {
  SerialQueues queues;
  Gate held;
  std::atomic<bool> behind{false};
  std::atomic<bool> other{false};
  queues.run("main", [&] { held.wait(); });
  queues.run("main", [&] { behind = true; });
  // A copy shares the queues.
  SerialQueues copy = queues;
  copy.run("quick", [&] { other = true; });
  EXPECT_TRUE(test::wait_until([&] { return other.load(); }, 10s)) << "another window is not held up";
  EXPECT_FALSE(behind.load()) << "the same window waits for its slow task";
  held.open();
  EXPECT_TRUE(test::wait_until([&] { return behind.load(); }, 10s));
}

// A queue whose threads cannot start (the system out of threads) runs nothing it was given, hands
// every task waiting under the name back in order, tasks given meanwhile from another thread
// included, and tries a new thread for the name's next task.
TEST(SerialQueues, WhenNoThreadStartsEachWaitingTaskIsHandedBackInOrder) {
  std::vector<std::string> seen;
  bool starts = false;
  SerialQueues* self = nullptr;
  SerialQueues queues([&](std::function<void()> body) {
    if (starts) {
      seen.push_back("thread");
      body();
      return true;
    }
    // Between the first task's queueing and its thread's start, others come for the name.
    for (const char* name : {"second", "third"}) {
      self->run("main", [&seen, name] { seen.push_back(std::string("ran ") + name); },
                [&seen, name] { seen.push_back(std::string("unstarted ") + name); });
    }
    self->run("main", [&seen] { seen.push_back("ran plain"); });
    return false;
  });
  self = &queues;
  EXPECT_TRUE(queues.run("main", [&] { seen.push_back("ran first"); }, [&] { seen.push_back("unstarted first"); }));
  EXPECT_EQ(seen, (std::vector<std::string>{"unstarted first", "unstarted second", "unstarted third"}))
      << "a task given no way to fail is dropped";

  seen.clear();
  starts = true;
  queues.run("main", [&] { seen.push_back("ran next"); }, [&] { seen.push_back("unstarted next"); });
  EXPECT_EQ(seen, (std::vector<std::string>{"thread", "ran next"})) << "the name is idle again";
}

}  // namespace
}  // namespace corvantel::platform
