#include <gtest/gtest.h>

#include "hosts/host_watch.hpp"
#include "hosts/service_launch.hpp"

namespace corvantel::hosts {
namespace {

using namespace std::chrono_literals;

TEST(EndOfOutput, OutcomeTable) {
  struct Case {
    const char* name;
    EndOfOutputFacts facts;
    HostPhase phase;
    const char* message;
    bool crash;
    std::optional<std::chrono::milliseconds> again;
  };
  const auto own = [](bool ready, std::size_t crashes, bool restart, std::string ended, std::string last) {
    EndOfOutputFacts f;
    f.ready = ready, f.recent_crashes = crashes, f.restart_on_crash = restart, f.ended = ended, f.last = last;
    return f;
  };
  const auto attached = [](bool ready, std::uint64_t attempts, std::string ended, std::string last) {
    EndOfOutputFacts f;
    f.attached = true, f.ready = ready, f.attempts_before = attempts, f.ended = ended, f.last = last;
    f.name = "this computer's host";
    return f;
  };
  const std::vector<Case> cases = {
      {"ready own service restarts", own(true, 0, true, " (exit code 0)", ""), HostPhase::Starting,
       "Corvantel stopped unexpectedly (exit code 0). Restarting\u2026", true, 1000ms},
      {"two recent crashes still restart", own(true, 2, true, "", ""), HostPhase::Starting,
       "Corvantel stopped unexpectedly. Restarting\u2026", true, 1000ms},
      {"third recent crash fails", own(true, 3, true, "", ""), HostPhase::Failed, "Corvantel stopped unexpectedly.",
       false, std::nullopt},
      {"restartOnCrash off fails", own(true, 0, false, " (exit code 1)", ""), HostPhase::Failed,
       "Corvantel stopped unexpectedly (exit code 1).", false, std::nullopt},
      {"never ready with a last line", own(false, 0, true, " (exit code 2)", "port in use"), HostPhase::Failed,
       "Corvantel stopped before it was ready (exit code 2). port in use", false, std::nullopt},
      {"never ready without a last line ends at the full stop", own(false, 0, true, "", ""), HostPhase::Failed,
       "Corvantel stopped before it was ready.", false, std::nullopt},
      {"attached ready reconnects", attached(true, 0, "", ""), HostPhase::Starting,
       "The connection to this computer's host ended. Connecting again\u2026", false, 1000ms},
      {"attached never ready, first failure", attached(false, 0, " (exit code 1)", ""), HostPhase::Failed,
       "Could not connect (exit code 1). Trying again in 1 s.", false, 1000ms},
      {"attached never ready keeps its last line", attached(false, 2, "", "refused"), HostPhase::Failed,
       "Could not connect. refused Trying again in 5 s.", false, 5000ms},
      {"attached fifth failure waits 30 s", attached(false, 4, "", ""), HostPhase::Failed,
       "Could not connect. Trying again in 30 s.", false, 30000ms},
      {"attached later failures stay at 30 s", attached(false, 9, "", ""), HostPhase::Failed,
       "Could not connect. Trying again in 30 s.", false, 30000ms},
  };
  const HostTimings timings;
  for (const auto& c : cases) {
    auto outcome = decide_end_of_output(c.facts, timings);
    EXPECT_EQ(outcome.phase, c.phase) << c.name;
    EXPECT_EQ(outcome.message, c.message) << c.name;
    EXPECT_EQ(outcome.counts_as_crash, c.crash) << c.name;
    EXPECT_EQ(outcome.start_again_after, c.again) << c.name;
  }
}

TEST(EndOfOutput, EndedTextNamesOnlyANormalExit) {
  EXPECT_EQ(ended_text(platform::ExitStatus{0, 0}), " (exit code 0)");
  EXPECT_EQ(ended_text(platform::ExitStatus{255, 0}), " (exit code 255)");
  EXPECT_EQ(ended_text(platform::ExitStatus{-1, 9}), "");
  EXPECT_EQ(ended_text(std::nullopt), "");
}

TEST(ServiceLaunch, CommandLinesOfBothModes) {
  auto own = own_service_command("/usr/libexec/corvantel/corvantel", "/work/site", 8123, std::string("/a:/b"), "ko");
  EXPECT_EQ(own.program, "/usr/libexec/corvantel/corvantel");
  EXPECT_EQ(own.args, (std::vector<std::string>{"app", "--no-open", "--edit", "--port", "8123"}));
  EXPECT_EQ(own.cwd, "/work/site");
  EXPECT_EQ(own.env.at("CORVANTEL_DESKTOP"), "1");
  EXPECT_EQ(own.env.at("CORVANTEL_LANGUAGE"), "ko");
  EXPECT_EQ(own.env.at("PATH"), "/a:/b");

  auto no_port = own_service_command("/p", "/f", std::nullopt, std::nullopt, "en");
  EXPECT_EQ(no_port.args, (std::vector<std::string>{"app", "--no-open", "--edit"}));
  EXPECT_FALSE(no_port.env.contains("PATH")) << "without a login PATH the child inherits the shell's";

  auto attach = attached_command("/p", 4099);
  EXPECT_EQ(attach.args, (std::vector<std::string>{"app", "attach", "--port", "4099"}));
  EXPECT_FALSE(attach.cwd.has_value());
  EXPECT_TRUE(attach.env.empty());
}

}  // namespace
}  // namespace corvantel::hosts
