// The background watch as setup starts it: only with the updater gate and checkForUpdates both
// on, on a thread with the system's default stack.

#include "app/update_wiring.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "support/process.hpp"
#include "support/update_fixture.hpp"

namespace corvantel {
namespace {

using namespace std::chrono_literals;

std::size_t stack_size_of_this_thread() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  std::size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

TEST(UpdateWatchStart, OnlyTheGateWithCheckForUpdatesStartsTheWatchOnADefaultStack) {
  struct Case {
    const char* name;
    bool gate;
    bool check_for_updates;
  };
  const Case idle[] = {{"gate off", false, true}, {"checkForUpdates false", true, false}, {"both off", false, false}};
  std::vector<std::unique_ptr<test::UpdateFixture>> idle_fixtures;
  for (const auto& c : idle) {
    auto f = std::make_unique<test::UpdateFixture>();
    f->server.answer(test::kStableFeedPath, test::HttpAnswer::with_status(204, "No Content"));
    App app;
    app.updater_gate = c.gate;
    start_update_watch(app, f->services, c.check_for_updates);
    idle_fixtures.push_back(std::move(f));
  }

  // A started watch runs for the life of the process: what it uses stays for good, but for its
  // temporary folder, which goes when the process ends.
  static auto* started = new test::UpdateFixture;
  static const struct RemovedAtExit {
    ~RemovedAtExit() {
      std::error_code ignored;
      std::filesystem::remove_all(started->home.root(), ignored);
    }
  } started_home;
  started->server.answer(test::kStableFeedPath, test::HttpAnswer::with_status(204, "No Content"));
  static auto* watch_stack = new std::atomic<std::size_t>(0);
  auto config_json = started->services.config_json;
  started->services.config_json = [config_json] {
    watch_stack->store(stack_size_of_this_thread());
    return config_json();
  };
  App app;
  app.updater_gate = true;
  start_update_watch(app, started->services, true);
  ASSERT_TRUE(test::wait_until([&] { return started->requests_for(test::kStableFeedPath) == 1; }, 20s))
      << "the first check is at once";
  // Its first check is over once logged; the watch then waits out its interval and writes nothing
  // more into the folder that goes at exit.
  ASSERT_TRUE(test::wait_until([&] { return !started->log_lines().empty(); }, 20s));

  // The idle cases were started first: a watch among them would have asked its feed by now.
  for (std::size_t i = 0; i < std::size(idle); ++i) {
    EXPECT_EQ(idle_fixtures[i]->server.requests().size(), 0u) << idle[i].name;
  }
  std::size_t plain_stack = 0;
  std::thread([&] { plain_stack = stack_size_of_this_thread(); }).join();
  EXPECT_NE(plain_stack, 0u);
  EXPECT_EQ(watch_stack->load(), plain_stack) << "the watch thread has the default stack";
}

}  // namespace
}  // namespace corvantel
