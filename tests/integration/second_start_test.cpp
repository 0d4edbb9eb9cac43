// A second start reaching the running shell's handler over the private session bus: the second
// process exits 0, and its folder, resolved against its own working folder, is opened; a sole
// link is handed to the deep-link handling and the windows are toggled. The real program, started
// while the instance it finds goes away, becomes the instance itself or hands itself to the one
// that did: one instance at the end, and every start either reached it or is it.

#include "core/second_instance.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>

#include "desktop/launch_arguments.hpp"
#include "platform/main_thread.hpp"
#include "platform/single_instance.hpp"
#include "support/display.hpp"
#include "support/fake_service_tree.hpp"
#include "support/process.hpp"
#include "support/program_fixture.hpp"
#include "support/session_bus.hpp"
#include "support/temp_home.hpp"

namespace corvantel::core {
namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::string>;

constexpr const char* kTestName = "ai.tessmor.corvantel.Test.SecondStart";

TEST(SecondStart, TheRunningShellOpensTheFolderOfASecondStartFromAnotherWorkingFolder) {
  platform::bind_main_thread();
  Calls calls;
  SecondStartServices services;
  services.deep_link_schemes = {"corvantel"};
  services.deep_link = [&](const std::string& url) { calls.push_back("link " + url); };
  services.folder_arguments = desktop::folder_arguments;
  services.open_folder_path = [&](const std::string& folder) { calls.push_back("open " + folder); };
  services.toggle_windows = [&] { calls.push_back("toggle"); };
  ASSERT_EQ(platform::claim_single_instance(kTestName, {"/usr/bin/corvantel-desktop"}, "/",
                                            [&](auto args, auto cwd) { on_second_instance(args, cwd, services); }),
            platform::InstanceRole::Primary);

  test::TempHome tree;
  const auto second_folder = tree.root() / "elsewhere";
  std::filesystem::create_directories(second_folder / "project");
  const struct {
    const char* name;
    Calls args;
    Calls expected;
  } cases[] = {
      {"relative folder", {"project"}, {"open " + (second_folder / "project").string()}},
      {"sole link", {"corvantel://join?code=7"}, {"link corvantel://join?code=7", "toggle"}},
  };
  for (const auto& c : cases) {
    calls.clear();
    Calls argv = {CORVANTEL_INSTANCE_PROBE, kTestName, "/usr/bin/corvantel-desktop"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    test::TestProcess second(argv, {}, second_folder);
    ASSERT_TRUE(test::pump_until([&] { return calls.size() >= c.expected.size(); }, 20s))
        << c.name << ": " << second.stderr_text();
    const auto status = second.wait_for_exit(10s);
    ASSERT_TRUE(status) << c.name;
    EXPECT_EQ(status->code, 0) << c.name;
    EXPECT_EQ(second.stdout_text(), "Forwarded\n") << c.name;
    EXPECT_EQ(calls, c.expected) << c.name;
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string join_link(const std::string& team) {
  return "corvantel://join?team=" + test::uri_component("https://" + team + ".example.com");
}

// Ends a shell as a quit would and waits for it, so its service is stopped with it.
void stop(test::TestProcess& shell) {
  shell.send_signal(SIGTERM);
  EXPECT_TRUE(shell.wait_for_exit(30s).has_value()) << "pid " << shell.pid();
}

using SecondStartProgram = test::ProgramFixture;

TEST_F(SecondStartProgram, AStartWhoseInstanceGoesAwayUnansweredBecomesTheInstanceWithItsFolder) {
  test::TestProcess owner({CORVANTEL_INSTANCE_STAND_IN, "drop", platform::kSingleInstanceBusName});
  ASSERT_TRUE(test::wait_until([&] { return owner.stdout_text() == "Owner\n"; }, 20s)) << owner.stderr_text();

  const auto project = tree.folder("project");
  start_shell({project.string()});
  ASSERT_TRUE(test::wait_until([&] { return owner.stdout_text().find("Dropped:") != std::string::npos; }, 30s))
      << shell->stderr_text();
  EXPECT_EQ(owner.stdout_text(), "Owner\nDropped: corvantel-desktop " + project.string() + "\n");
  const auto owner_status = owner.wait_for_exit(10s);
  ASSERT_TRUE(owner_status);
  EXPECT_EQ(owner_status->code, 0);

  // The start whose hand-over found no one became the instance: the name is its own, and its
  // folder is open on the service's page.
  ASSERT_TRUE(test::wait_until(
      [&] { return test::bus_name_owner_pid(platform::kSingleInstanceBusName) == shell->pid(); }, 30s))
      << shell->stderr_text();
  ASSERT_TRUE(tree.wait_for(1, "cwd", project.string(), 30s)) << shell->stderr_text();
  ASSERT_TRUE(tree.wait_for(1, "http", "GET / HTTP/1.1", 30s)) << shell->stderr_text();

  // And it hears the next start, whose link reaches that page.
  test::TestProcess next({tree.shell_program().string(), join_link("next")}, env);
  const auto next_status = next.wait_for_exit(30s);
  ASSERT_TRUE(next_status) << next.stderr_text();
  EXPECT_EQ(next_status->code, 0) << next.stderr_text();
  EXPECT_TRUE(tree.wait_for(
      1, "http", test::page_report("/join", R"(["https://next.example.com","https://next.example.com",null])"), 30s))
      << tree.record(1).summary();
  EXPECT_EQ(tree.runs(), 1);
  stop(*shell);
}

TEST_F(SecondStartProgram, AStartThatNoOwnerTakesAndThatCannotOwnTheNameSaysSoOnceAndEndsWithoutAWindow) {
  const struct {
    const char* mode;
    const char* handed;  // what the stand-in says of each start it did not take
    long fewest, most;   // how many times the start was handed over
  } cases[] = {
      // Owned again before the start hears that its owner went away: it tries again, a few rounds.
      {"circle", "Dropped:", 2, 10},
      // An owner that does not answer may still act on the start: it is not handed to another.
      {"silent", "Held:", 1, 1},
  };
  for (const auto& c : cases) {
    // The stand-in of the case before is gone once the bus has seen it go.
    ASSERT_TRUE(test::wait_until([] { return !test::bus_name_owner_pid(platform::kSingleInstanceBusName); }, 10s));
    test::TestProcess owner({CORVANTEL_INSTANCE_STAND_IN, c.mode, platform::kSingleInstanceBusName});
    ASSERT_TRUE(test::wait_until([&] { return owner.stdout_text() == "Owner\n"; }, 20s)) << c.mode;
    const auto project = tree.folder(std::string("project-") + c.mode);
    test::TestProcess start({tree.shell_program().string(), project.string()}, env);
    const auto status = start.wait_for_exit(60s);
    ASSERT_TRUE(status) << c.mode << ": it ran as a second instance\n" << start.stderr_text();
    EXPECT_EQ(status->code, 1) << c.mode;
    const std::string line = "corvantel: could not hand the start to the running instance nor become it: ";
    const auto err = start.stderr_text();
    EXPECT_EQ(err.find(line), err.rfind(line)) << c.mode << ": one line\n" << err;
    EXPECT_NE(err.find(line), std::string::npos) << c.mode << "\n" << err;
    const auto lines = lines_of(owner.stdout_text());
    const std::string handed = std::string(c.handed) + " corvantel-desktop " + project.string();
    const long times = std::ranges::count(lines, handed);
    EXPECT_EQ(times + 1, long(lines.size())) << c.mode << "\n" << owner.stdout_text();
    EXPECT_GE(times, c.fewest) << c.mode;
    EXPECT_LE(times, c.most) << c.mode;
    EXPECT_EQ(tree.runs(), 0) << c.mode << ": no service started";
    EXPECT_EQ(test::bus_name_owner_pid(platform::kSingleInstanceBusName), owner.pid()) << c.mode;
  }
}

using SecondStartBurstSlowTest = test::ProgramFixture;

TEST_F(SecondStartBurstSlowTest, QuittingDuringABurstOfJoinLinksLeavesOneInstanceAndEveryStartReachedOne) {
  constexpr int kStarts = 30;
  const auto project = tree.folder("project");
  test::TestProcess first({tree.shell_program().string(), project.string()}, env);
  ASSERT_TRUE(tree.wait_for(1, "http", "GET / HTTP/1.1", 60s)) << first.stderr_text();
  std::vector<std::string> windows;
  ASSERT_TRUE(test::wait_until([&] { return !(windows = test::visible_windows_of(first.pid())).empty(); }, 30s));
  ASSERT_EQ(test::run_process({"xdotool", "windowfocus", "--sync", windows.front()}).status.code, 0);

  std::vector<std::unique_ptr<test::TestProcess>> starts;
  for (int i = 0; i < kStarts; ++i) {
    starts.push_back(std::make_unique<test::TestProcess>(
        std::vector<std::string>{tree.shell_program().string(), join_link("team-" + std::to_string(i))}, env));
  }
  // A moment later, once the first start has been handed over and the rest are on their way,
  // the person quits: the quit meets starts at every stage of their hand-over.
  ASSERT_TRUE(test::wait_until(
      [&] { return std::ranges::any_of(starts, [](auto& start) { return start->wait_for_exit(0ms).has_value(); }); },
      60s));
  ASSERT_EQ(test::run_process({"xdotool", "key", "ctrl+q"}).status.code, 0);
  const auto first_status = first.wait_for_exit(60s);
  ASSERT_TRUE(first_status) << first.stderr_text();
  EXPECT_EQ(first_status->code, 0) << first.stderr_text();

  // Every start ends, handed over, but the one that owns the name, if any, and runs as the instance.
  std::vector<test::TestProcess*> running;
  const bool settled = test::wait_until(
      [&] {
        running.clear();
        for (auto& start : starts) {
          if (!start->wait_for_exit(0ms)) running.push_back(start.get());
        }
        return running.empty() ||
               (running.size() == 1 &&
                test::bus_name_owner_pid(platform::kSingleInstanceBusName) == running.front()->pid());
      },
      90s);
  std::string still;
  for (auto* start : running) still += " " + std::to_string(start->pid());
  EXPECT_TRUE(settled) << running.size() << " starts still run, the name's owner is "
                       << test::bus_name_owner_pid(platform::kSingleInstanceBusName).value_or(0) << ":" << still;
  for (int i = 0; i < kStarts; ++i) {
    if (const auto status = starts[i]->wait_for_exit(0ms)) {
      EXPECT_EQ(status->code, 0) << "start " << i << " ended without reaching an instance:\n"
                                 << starts[i]->stderr_text();
    }
  }
  // One agent service at most serves the folder once the quitting instance has stopped its own.
  int services = 0;
  for (int run = 1; run <= tree.runs(); ++run) services += test::process_ended(tree.record(run).pid()) ? 0 : 1;
  EXPECT_LE(services, 1) << tree.runs() << " services were started";
  for (auto* start : running) stop(*start);
}

}  // namespace
}  // namespace corvantel::core
