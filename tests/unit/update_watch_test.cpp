// The background watch against a loopback release server, with a short interval: what it
// downloads across cycles, and what it leaves alone.

#include "update/update_watch.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/process.hpp"
#include "support/update_fixture.hpp"
#include "update/update_commands.hpp"

namespace corvantel::update {
namespace {

using namespace std::chrono_literals;
using test::HttpAnswer;

constexpr auto kWait = 20s;

// The watch on its own thread; the stop at destruction cuts its wait short and joins it.
class RunningWatch {
 public:
  RunningWatch(UpdateServices& services, std::chrono::milliseconds interval)
      : thread_([&services, interval](std::stop_token stop) { update_watch_thread(services, {interval}, stop); }) {}

 private:
  std::jthread thread_;
};

std::optional<std::string> ready_version(test::UpdateFixture& f) {
  return f.updates.with_state([](UpdateState& s) -> std::optional<std::string> {
    if (!s.ready) return std::nullopt;
    return s.ready->update.version;
  });
}

// Waits for `cycles` more checks to have reached the feed.
bool wait_for_cycles(test::UpdateFixture& f, std::size_t cycles) {
  const std::size_t target = f.requests_for(test::kStableFeedPath) + cycles;
  return test::wait_until([&] { return f.requests_for(test::kStableFeedPath) >= target; }, kWait);
}

TEST(UpdateWatch, ChecksAtOnceThenWaitsTheIntervalWhichAStopCutsShort) {
  test::UpdateFixture f;
  f.server.answer(test::kStableFeedPath, HttpAnswer::with_status(204, "No Content").without_length());
  {
    RunningWatch watch(f.services, std::chrono::hours(1));
    ASSERT_TRUE(test::wait_until([&] { return f.requests_for(test::kStableFeedPath) == 1; }, kWait))
        << "the first check is at once";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(f.requests_for(test::kStableFeedPath), 1u) << "the next check waits for the interval";
  }  // joins only because the stop ended the hour's wait
  EXPECT_EQ(f.log_lines(),
            std::vector<std::string>{"Up to date: 0.9.209 is the newest at " + f.server.url(test::kStableFeedPath)});
}

TEST(UpdateWatch, DownloadsAVersionOnceAcrossCyclesEvenAfterAFailedCheck) {
  test::UpdateFixture f;
  const auto release = f.offer_release("1.0.0", "release one");
  RunningWatch watch(f.services, 10ms);
  ASSERT_TRUE(wait_for_cycles(f, 4));
  EXPECT_EQ(ready_version(f), "1.0.0");

  f.server.answer(test::kStableFeedPath, HttpAnswer::with_status(500, "Internal Server Error"));
  ASSERT_TRUE(wait_for_cycles(f, 2));
  f.offer_release("1.0.0", "release one");
  ASSERT_TRUE(wait_for_cycles(f, 3));
  EXPECT_EQ(f.requests_for(release), 1u) << "a failed check keeps the version the watch downloaded";
  EXPECT_EQ(ready_version(f), "1.0.0");
}

TEST(UpdateWatch, AFailedDownloadIsTriedAgainAtTheNextCycleUntilItIsStored) {
  test::UpdateFixture f;
  const auto release = f.offer_release("1.0.0", "release one");
  f.server.answer(release, HttpAnswer::with_status(503, "Service Unavailable"));
  RunningWatch watch(f.services, 10ms);
  ASSERT_TRUE(test::wait_until([&] { return f.requests_for(release) >= 3; }, kWait));
  EXPECT_FALSE(ready_version(f));
  const auto lines = f.log_lines();
  EXPECT_NE(std::ranges::find(lines, "Could not download 1.0.0: Download request failed with status: 503 Service "
                                     "Unavailable"),
            lines.end());

  f.offer_release("1.0.0", "release one");
  ASSERT_TRUE(test::wait_until([&] { return ready_version(f) == "1.0.0"; }, kWait));
  const std::size_t downloads = f.requests_for(release);
  ASSERT_TRUE(wait_for_cycles(f, 3));
  EXPECT_EQ(f.requests_for(release), downloads) << "stored once, never downloaded again";
}

TEST(UpdateWatch, ANewReleaseReplacesTheReadyOneAndEachIsDownloadedOnce) {
  test::UpdateFixture f;
  const auto first = f.offer_release("1.0.0", "release one");
  RunningWatch watch(f.services, 10ms);
  ASSERT_TRUE(test::wait_until([&] { return ready_version(f) == "1.0.0"; }, kWait));

  const auto second = f.offer_release("1.1.0", "release two");
  ASSERT_TRUE(test::wait_until([&] { return ready_version(f) == "1.1.0"; }, kWait));
  ASSERT_TRUE(wait_for_cycles(f, 3));
  EXPECT_EQ(f.requests_for(first), 1u);
  EXPECT_EQ(f.requests_for(second), 1u);
  EXPECT_EQ(f.updates.with_state([](UpdateState& s) { return s.ready->contents; }), "release two");
  EXPECT_EQ(f.pushes().back(), R"({"phase":"ready","version":"1.1.0","current":"0.9.209","percent":100})");
}

TEST(UpdateWatch, AVersionPutOffIsNotOfferedAgainWhileANewerOneIs) {
  test::UpdateFixture f;
  const auto first = f.offer_release("1.0.0", "release one");
  RunningWatch watch(f.services, 10ms);
  ASSERT_TRUE(test::wait_until([&] { return ready_version(f) == "1.0.0"; }, kWait));
  ASSERT_TRUE(update_later(f.services));
  f.shell.clear_calls();

  ASSERT_TRUE(wait_for_cycles(f, 4));
  EXPECT_EQ(f.requests_for(first), 1u);
  for (const auto& push : f.pushes()) EXPECT_EQ(push.find("\"ready\""), std::string::npos) << push;
  EXPECT_EQ(update_state(f.services)->dump(), R"({"phase":"none","version":"","current":"","percent":0})");

  f.offer_release("1.1.0", "release two");
  ASSERT_TRUE(test::wait_until([&] { return ready_version(f) == "1.1.0"; }, kWait));
  EXPECT_EQ(update_state(f.services)->dump(), R"({"phase":"ready","version":"1.1.0","current":"0.9.209","percent":100})");
}

}  // namespace
}  // namespace corvantel::update
