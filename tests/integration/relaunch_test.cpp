// The relaunch after an update on a private session bus: the program started in the shell's place
// owns the single-instance name and hears the next start, instead of handing its own start to the
// process it replaces.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "support/fake_service_tree.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"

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

TEST(Relaunch, AStartReachingTheShellAsItGivesUpTheNameGoesToTheNextOwnerAndAStartAfterOwnsTheName) {
  constexpr const char* kName = "ai.tessmor.corvantel.Test.ReleaseGap";
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  // A preloaded library comes before the sanitizer's runtime, which it would otherwise refuse.
  asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
  const std::string second_start = std::string(CORVANTEL_INSTANCE_PROBE) + " " + kName + " /home/u/gap";
  test::TestProcess shell({CORVANTEL_RELAUNCH_PROBE, "relaunch", kName},
                          {{"LD_PRELOAD", CORVANTEL_RELEASE_GAP},
                           {"CORVANTEL_TEST_AROUND_RELEASE", second_start},
                           {"ASAN_OPTIONS", asan}});
  const std::string owner = "Primary " + std::to_string(shell.pid());
  const auto has_line_starting = [](const std::vector<std::string>& lines, const std::string& start) {
    return std::ranges::any_of(lines, [&](const std::string& line) { return line.starts_with(start); });
  };
  std::vector<std::string> lines;
  ASSERT_TRUE(test::wait_until(
      [&] {
        lines = lines_of(shell.stdout_text());
        return std::ranges::count(lines, owner) == 2 && has_line_starting(lines, "before release: ") &&
               has_line_starting(lines, "after release: ");
      },
      30s))
      << shell.stdout_text() << shell.stderr_text();

  // The start that reached the shell once it had begun to give the name up was not taken by it:
  // the shell went on, and the start, told by the bus that the shell had gone, owned the name
  // or handed itself to the relaunched program. The start after the release owned the name.
  const auto relaunched = std::ranges::find(std::ranges::find(lines, owner) + 1, lines.end(), owner);
  EXPECT_EQ(std::find(lines.begin(), relaunched, "Second start: /home/u/gap"), relaunched)
      << "the shell took a start as it went away\n" << shell.stdout_text();
  const auto before = *std::ranges::find_if(lines, [](const std::string& line) {
    return line.starts_with("before release: ");
  });
  EXPECT_TRUE(before == "before release: Primary" || before == "before release: Forwarded") << before;
  EXPECT_TRUE(std::ranges::find(lines, "after release: Primary") != lines.end()) << shell.stdout_text();

  // The relaunched program owns the name and hears a start: that one, or the next.
  const std::string heard = before == "before release: Forwarded" ? "/home/u/gap" : "/home/u/next";
  if (heard == "/home/u/next") {
    EXPECT_EQ(test::run_process({CORVANTEL_INSTANCE_PROBE, kName, heard}).out, "Forwarded\n");
  }
  const auto status = shell.wait_for_exit(20s);
  ASSERT_TRUE(status) << shell.stdout_text();
  EXPECT_EQ(status->code, 0);
  lines = lines_of(shell.stdout_text());
  const auto heard_at = std::ranges::find(lines, "Second start: " + heard);
  ASSERT_NE(heard_at, lines.end()) << shell.stdout_text();
  EXPECT_EQ(std::count(lines.begin(), heard_at, owner), 2) << "heard by the relaunched program\n"
                                                            << shell.stdout_text();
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

// A relaunch that cannot start the new program tells the user, before the program ends, why it
// closes and where the new program is: one dialog, which the probe answers as the user would. It
// opens over the main window while that is shown, and above every window otherwise, so it never
// waits unseen behind one.
TEST(Relaunch, AfterAnInstallTheHostsStopAndPositionsAreSavedThenTheProgramStartsOrADialogSaysWhyItCloses) {
  const std::string positions_saved = "host ready\nwindow positions saved after the hosts\n";
  const std::string why = ": The update is installed, but Corvantel could not start the new version: No such file or "
                          "directory. Corvantel closes now; start it again from /nonexistent/corvantel-desktop.\n";
  const struct {
    const char* name;
    std::string program;
    const char* main_window;
    int status;
    std::string out;
  } cases[] = {
      // With no arguments the instance probe ends with status 2: the relaunch started it.
      {"the new program starts", CORVANTEL_INSTANCE_PROBE, "shown", 2, positions_saved},
      {"the new program cannot be started, the main window shown", "/nonexistent/corvantel-desktop", "shown", 1,
       positions_saved + "dialog \"Relaunch Failed\" error modal over \"Main\"" + why},
      {"the new program cannot be started, the main window hidden", "/nonexistent/corvantel-desktop", "hidden", 1,
       positions_saved + "dialog \"Relaunch Failed\" error modal above" + why},
      {"the new program cannot be started, no main window", "/nonexistent/corvantel-desktop", "none", 1,
       positions_saved + "dialog \"Relaunch Failed\" error modal above" + why},
  };
  for (const auto& c : cases) {
    test::FakeServiceTree tree;
    tree.plan(1, "on-drain answer 0\nserve\nsay App: http://127.0.0.1:{port}/\nwait\n");
    const auto folder = tree.folder("project");
    const auto config = tree.root() / "config";
    const auto logs = tree.root() / "logs";
    const auto run = test::run_process({CORVANTEL_INSTALL_RELAUNCH_PROBE, tree.service_program().string(),
                                        config.string(), logs.string(), folder.string(), c.program, c.main_window},
                                       {}, 60s);
    EXPECT_EQ(run.status.code, c.status) << c.name << "\n" << run.out << run.err;
    EXPECT_EQ(run.out, c.out) << c.name << ": the relaunch never returns to its caller, so nothing answers the page";
    const auto record = tree.record(1);
    EXPECT_TRUE(record.has("control", "Drain:")) << c.name << ": drained first\n" << record.summary();
    EXPECT_TRUE(record.first("exit")) << c.name << ": the service ended\n" << record.summary();
    EXPECT_EQ(test::read_file(config / "open-folders"), folder.string()) << c.name;
    if (c.status == 1) {
      const std::string line = "Could not start the updated Corvantel at " + c.program + ": No such file or directory";
      EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
      EXPECT_NE(test::read_file(logs / "updates.log").find(line), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace corvantel::platform
