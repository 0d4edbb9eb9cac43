#include "platform/main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace corvantel::platform {
namespace {

// These tests drive the default GLib context by hand on the test's thread, which stands in for
// the GTK main thread.
class MainThreadTest : public testing::Test {
 protected:
  void SetUp() override {
    reopen_main_queue_for_tests();
    bind_main_thread();
  }
  static void pump_until(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  }
};

TEST_F(MainThreadTest, RunsPostedWorkInPostingOrder) {
  std::vector<int> seen;
  for (int i = 0; i < 100; ++i) run_on_main([&seen, i] { seen.push_back(i); });
  pump_until([&] { return seen.size() == 100; });
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

TEST_F(MainThreadTest, SyncRunsInlineOnTheMainThread) {
  bool ran = false;
  run_on_main_sync([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(MainThreadTest, SyncFromAnotherThreadWaitsForTheMainThreadAndKeepsFifo) {
  std::mutex mutex;
  std::vector<std::string> order;
  std::atomic<bool> worker_done{false};
  std::thread worker([&] {
    EXPECT_FALSE(is_main_thread());
    run_on_main([&] { std::lock_guard l(mutex); order.push_back("queued"); });
    run_on_main_sync([&] {
      EXPECT_TRUE(is_main_thread());
      std::lock_guard l(mutex);
      order.push_back("sync");
    });
    {
      std::lock_guard l(mutex);
      order.push_back("after");
    }
    worker_done = true;
  });
  pump_until([&] { return worker_done.load(); });
  worker.join();
  EXPECT_EQ(order, (std::vector<std::string>{"queued", "sync", "after"}));
}

TEST_F(MainThreadTest, ClosingTheQueueReleasesWaitersWithoutRunningTheirWork) {
  std::atomic<bool> ran{false};
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    run_on_main_sync([&] { ran = true; });
    returned = true;
  });
  // Give the worker time to post; the main thread never pumps.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  close_main_queue();
  worker.join();
  EXPECT_TRUE(returned.load());
  EXPECT_FALSE(ran.load());
  // Later posts are ignored rather than queued for a loop that will not run.
  run_on_main([&] { ran = true; });
  reopen_main_queue_for_tests();
  for (int i = 0; i < 10; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(ran.load());
}

}  // namespace
}  // namespace corvantel::platform
