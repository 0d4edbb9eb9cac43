// The relaunch after an update on a private session bus: the program started in the shell's place
// owns the single-instance name and hears the next start, instead of handing its own start to the
// process it replaces.

#include <gtest/gtest.h>

#include <sstream>

#include "support/process.hpp"

namespace corvantel::platform {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Relaunch, TheRelaunchedProgramOwnsTheSingleInstanceNameAndHearsTheNextStart) {
  constexpr const char* kName = "ai.tessmor.corvantel.Test.Relaunch";
  test::TestProcess shell({CORVANTEL_RELAUNCH_PROBE, "relaunch", kName});
  ASSERT_TRUE(test::wait_until([&] { return lines_of(shell.stdout_text()).size() >= 2; }, 20s))
      << shell.stdout_text() << shell.stderr_text();
  const std::string owner = "Primary " + std::to_string(shell.pid());
  EXPECT_EQ(lines_of(shell.stdout_text()), (std::vector<std::string>{owner, owner}))
      << "the same process owns the name before and after the relaunch";

  const auto next = test::run_process({CORVANTEL_INSTANCE_PROBE, kName, "/home/u/project"});
  EXPECT_EQ(next.out, "Forwarded\n") << next.err;
  const auto status = shell.wait_for_exit(20s);
  ASSERT_TRUE(status) << shell.stdout_text();
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(lines_of(shell.stdout_text()).back(), "Second start: /home/u/project");
}

TEST(Relaunch, AReleasedNameIsFreeForANewProcessWhileTheOldOneStillRuns) {
  constexpr const char* kName = "ai.tessmor.corvantel.Test.Release";
  test::TestProcess old({CORVANTEL_RELAUNCH_PROBE, "release", kName});
  ASSERT_TRUE(test::wait_until([&] { return old.stdout_text().find("Released\n") != std::string::npos; }, 20s))
      << old.stdout_text() << old.stderr_text();
  const auto next = test::run_process({CORVANTEL_INSTANCE_PROBE, kName});
  EXPECT_EQ(next.out, "Primary\n") << next.err;
  EXPECT_FALSE(old.wait_for_exit(0ms)) << "the old process was still running";
}

}  // namespace
}  // namespace corvantel::platform
