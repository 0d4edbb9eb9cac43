// Status lines a service prints before its page is up: the pacing on its own, then the watch of
// a child fed through a pipe, with a recording window shell, so every status push is seen.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "hosts/host_status.hpp"
#include "hosts/host_watch.hpp"
#include "hosts/hosts.hpp"
#include "hosts/status_pacer.hpp"
#include "platform/web_context.hpp"
#include "support/fake_service_tree.hpp"
#include "support/fake_window_shell.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace corvantel::hosts {
namespace {

using namespace std::chrono_literals;
using Clock = StatusPacer::Clock;

TEST(StatusPacer, TheFirstGoesAtOnceAndLaterOnesFoldIntoOnePushAtTheIntervalsEnd) {
  const Clock::time_point t0{};
  StatusPacer pacer(16ms);
  EXPECT_TRUE(pacer.ask(t0));
  EXPECT_FALSE(pacer.due());

  EXPECT_FALSE(pacer.ask(t0 + 1ms));
  EXPECT_FALSE(pacer.ask(t0 + 9ms));
  EXPECT_EQ(pacer.due(), t0 + 16ms) << "a later status does not push the waiting one back";
  EXPECT_FALSE(pacer.take_due(t0 + 15ms));
  EXPECT_TRUE(pacer.take_due(t0 + 16ms));
  EXPECT_FALSE(pacer.take_due(t0 + 17ms)) << "one push stood for both";
  EXPECT_FALSE(pacer.due());

  // The interval counts from the last push, also one that went out late.
  EXPECT_FALSE(pacer.ask(t0 + 20ms));
  EXPECT_EQ(pacer.due(), t0 + 32ms);
  EXPECT_TRUE(pacer.take_waiting(t0 + 21ms)) << "taken ahead of its time";
  EXPECT_FALSE(pacer.take_waiting(t0 + 22ms)) << "nothing waits any more";
  EXPECT_FALSE(pacer.ask(t0 + 36ms));
  EXPECT_TRUE(pacer.ask(t0 + 37ms)) << "the interval passed: at once, and nothing waits";
  EXPECT_FALSE(pacer.due());

  StatusPacer unpaced(0ms);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(unpaced.ask(t0)) << i;
}

// The message of every status pushed to the window, and where the window was sent, in order.
std::vector<std::string> pushes_and_navigations(const test::FakeWindowShell& shell) {
  std::vector<std::string> out;
  const std::string hook = "window.corvantelStatus(";
  for (const auto& request : shell.requests()) {
    if (request.label != "main") continue;
    if (request.kind == "navigate") out.push_back("navigate " + request.text);
    if (request.kind != "eval" || !request.text.starts_with("window.corvantelStatus &&")) continue;
    const auto start = request.text.find(hook) + hook.size();
    auto status = nlohmann::json::parse(request.text.substr(start, request.text.size() - start - 1));
    out.push_back(status.at("message").get<std::string>());
  }
  return out;
}

class StatusPushes : public testing::Test {
 protected:
  // A host that has just started (its start waits for an installed-host decision that never
  // comes), watched over a pipe that `feed` writes.
  void start(std::chrono::milliseconds interval) {
    shell.add_window("main", platform::kStatusPageUrl);
    HostServices services;
    services.shell = &shell;
    services.service_program = [] { return std::filesystem::path("/nonexistent"); };
    services.config_folder = [this] { return std::optional(home.config_home()); };
    services.login_path = std::make_shared<LoginPathCell>();
    auto timings = test::scaled_host_timings();
    timings.status_push_interval = interval;
    hosts.emplace(services, std::make_shared<InstalledHostCell>(), false, timings);
    start_host(*hosts, "main", "/work/site", false);
    auto& registry = *hosts->registry();
    std::uint64_t generation = 0;
    {
      std::lock_guard lock(registry.lock);
      generation = registry.entries.at("main").generation;
    }
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    writer.reset(ends[1]);
    platform::UniqueFd output(ends[0]);
    ASSERT_TRUE(start_worker(hosts->registry(), [this, generation, output = std::make_shared<platform::UniqueFd>(
                                                                      std::move(output))]() mutable {
      watch_host(hosts->registry(), "main", generation, std::move(*output), std::make_shared<std::atomic<bool>>(false),
                 std::make_shared<std::atomic<std::int64_t>>(-1));
      watched.set_value();
    }));
  }

  void feed(const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
      const auto n = ::write(writer.get(), text.data() + done, text.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<std::size_t>(n);
    }
  }

  // Closes the output and waits until the watch has handled its end.
  void end_output() {
    writer.reset();
    ASSERT_EQ(watch_over.wait_for(20s), std::future_status::ready);
  }

  static std::string numbered_lines(int count) {
    std::string text;
    for (int n = 1; n <= count; ++n) text += "line " + std::to_string(n) + "\n";
    return text;
  }

  test::TempHome home;
  test::FakeWindowShell shell;
  std::optional<Hosts> hosts;
  platform::UniqueFd writer;
  std::promise<void> watched;
  std::future<void> watch_over = watched.get_future();
};

constexpr const char* kStarting = "Starting Corvantel\u2026";
constexpr const char* kHostPage = "http://127.0.0.1:8123/";
constexpr const char* kStopped = "Corvantel stopped unexpectedly.";
constexpr int kLines = 200'000;

TEST_F(StatusPushes, AFloodOfLinesBeforeTheAddressPushesTheFirstAndTheLastAndThePageFollows) {
  // An interval longer than the test: only the first line goes on its own, and the last waits
  // until the address takes the window, which it must not overtake.
  start(1h);
  feed(numbered_lines(kLines) + "App: " + kHostPage + "\nafter the page\n");
  end_output();
  const std::vector<std::string> expected = {kStarting,
                                             "line 1",
                                             "line " + std::to_string(kLines),
                                             std::string("navigate ") + kHostPage,
                                             std::string("navigate ") + platform::kStatusPageUrl,
                                             kStopped};
  EXPECT_EQ(pushes_and_navigations(shell), expected);
}

TEST_F(StatusPushes, AtTheRealIntervalPushesStayFewInOrderAndTheLastLineIsShownExactly) {
  start(HostTimings{}.status_push_interval);
  const auto began = Clock::now();
  feed(numbered_lines(kLines));
  feed("the last line\n");
  end_output();
  const auto elapsed = Clock::now() - began;

  const auto seen = pushes_and_navigations(shell);
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen.front(), kStarting);
  EXPECT_EQ(seen[1], "line 1");
  EXPECT_EQ(seen.end()[-2], "the last line") << "the status still waiting at the end goes out before the outcome";
  EXPECT_EQ(seen.back(), "Corvantel stopped before it was ready. the last line");
  // Between those, at most one push per interval, each newer than the one before.
  const auto lines = std::vector<std::string>(seen.begin() + 1, seen.end() - 2);
  const auto intervals = elapsed / HostTimings{}.status_push_interval;
  EXPECT_LE(static_cast<long long>(lines.size()), intervals + 2) << lines.size() << " pushes";
  int previous = 0;
  for (const auto& line : lines) {
    ASSERT_TRUE(line.starts_with("line ")) << line;
    const int n = std::stoi(line.substr(5));
    EXPECT_GT(n, previous) << "an older status came after a newer one";
    previous = n;
  }
}

TEST_F(StatusPushes, AStatusWaitingWhenTheServiceFallsSilentGoesOutWhenItsTimeComes) {
  start(50ms);
  feed("one\ntwo\nthree\n");
  EXPECT_TRUE(test::wait_until(
      [&] {
        const auto seen = pushes_and_navigations(shell);
        return !seen.empty() && seen.back() == "three";
      },
      10s))
      << testing::PrintToString(pushes_and_navigations(shell));
  EXPECT_EQ(pushes_and_navigations(shell), (std::vector<std::string>{kStarting, "one", "three"}));
  end_output();
  EXPECT_EQ(pushes_and_navigations(shell).back(), "Corvantel stopped before it was ready. three");
}

}  // namespace
}  // namespace corvantel::hosts
