// Host supervision against the fake agent service: real children, real pipes, a recording
// window shell, and timings scaled down (one test runs the real 3 s stop grace).

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>

#include "hosts/host_log.hpp"
#include "hosts/host_status.hpp"
#include "hosts/host_stop.hpp"
#include "hosts/host_watch.hpp"
#include "hosts/hosts.hpp"
#include "platform/web_context.hpp"
#include "support/fake_service_tree.hpp"
#include "support/fake_window_shell.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace corvantel::hosts {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class HostsWithFakeService : public testing::Test {
 protected:
  void SetUp() override {
    // A closed control pipe must show up as EPIPE, as in the shell.
    ::signal(SIGPIPE, SIG_IGN);
    shell.add_window("main", platform::kStatusPageUrl);
  }

  void TearDown() override {
    if (hosts) {
      shutdown_hosts(*hosts);
      hosts.reset();
    }
  }

  Hosts& make(bool restart_on_crash = true, HostTimings timings = test::scaled_host_timings()) {
    HostServices services;
    services.shell = &shell;
    services.service_program = [this] { return tree.service_program(); };
    services.config_folder = [this] { return std::optional(tree.root() / "config"); };
    services.log_folder = [this] { return std::optional(tree.root() / "logs"); };
    services.allow_page_origin = [this](const std::string& a) {
      std::lock_guard lock(mutex);
      allowed.push_back(a);
    };
    services.refresh_tray = [this] { ++tray_refreshes; };
    services.login_path = login_path;
    hosts.emplace(services, installed, restart_on_crash, timings);
    return *hosts;
  }

  void own_service() {
    installed->set(std::nullopt);
    login_path->set(std::nullopt);
  }

  std::optional<HostStatus> status(const std::string& label = "main") { return host_status(*hosts, label); }

  bool wait_phase(HostPhase phase, std::chrono::milliseconds timeout, const std::string& label = "main") {
    return test::wait_until([&] { auto s = status(label); return s && s->phase == phase; }, timeout);
  }

  // A ready host's page reaches the window a moment after its phase turns Ready: waits until the
  // window has been sent to a page, or has been handed a host's address in place.
  bool wait_navigated(std::chrono::milliseconds timeout) {
    return test::wait_until([&] { return !shell.texts("navigate", "main").empty(); }, timeout);
  }
  bool wait_address_handed_over(std::chrono::milliseconds timeout) {
    return test::wait_until(
        [&] {
          const auto evals = shell.texts("eval", "main");
          return std::any_of(evals.begin(), evals.end(),
                             [](const std::string& e) { return e.starts_with("window.corvantelHostAddress ?"); });
        },
        timeout);
  }

  bool wait_message(const std::string& message, std::chrono::milliseconds timeout) {
    return test::wait_until([&] { auto s = status(); return s && s->message == message; }, timeout);
  }

  std::string log_text(const std::string& label = "main") {
    return test::read_file(tree.root() / "logs" / (label + ".log"));
  }

  std::uint64_t read_attempts() {
    auto& registry = *hosts->registry();
    std::lock_guard lock(registry.lock);
    return registry.entries.at("main").attempts;
  }

  std::string announced(int run) {
    return "http://127.0.0.1:" + tree.record(run).first("port").value_or("?") + "/";
  }

  test::FakeServiceTree tree;
  test::FakeWindowShell shell;
  InstalledHost installed = std::make_shared<InstalledHostCell>();
  LoginPath login_path = std::make_shared<LoginPathCell>();
  std::mutex mutex;
  std::vector<std::string> allowed;
  std::atomic<int> tray_refreshes{0};
  std::optional<Hosts> hosts;
};

TEST_F(HostsWithFakeService, ReadyCrashRestartKeepsTheFolderPortAndThePageOnScreen) {
  tree.plan(1, "serve\nsay Version: 1.2.3\nsay loading\\r\nsay App: http://127.0.0.1:{port}/?token=s3cret\nsleep 300\nexit 3\n");
  tree.plan(2, "serve\nsay App: http://127.0.0.1:{port}/?token=s3cret\nwait\n");
  own_service();
  make();
  const auto folder = tree.folder("site");
  start_host(*hosts, "main", folder, false);

  ASSERT_TRUE(wait_phase(HostPhase::Ready, 5s));
  const auto first_page = announced(1) + "?token=s3cret";
  EXPECT_EQ(host_page_address(*hosts, "main"), first_page);
  EXPECT_EQ(status()->version, "1.2.3");
  EXPECT_TRUE(status()->ready_at.has_value());
  ASSERT_TRUE(wait_navigated(5s));
  EXPECT_EQ(shell.texts("navigate", "main").back(), first_page);

  auto record = tree.record(1);
  EXPECT_EQ(record.all("argv"), (std::vector<std::string>{tree.service_program().string(), "app", "--no-open",
                                                          "--edit", "--port", record.first("port").value()}));
  EXPECT_EQ(record.first("cwd"), folder.string());
  EXPECT_TRUE(record.has("env", "CORVANTEL_DESKTOP=1"));
  EXPECT_TRUE(record.has("env", "CORVANTEL_LANGUAGE=en"));

  // The crash: restarted after the delay, in the same folder, on the same recorded port.
  ASSERT_TRUE(tree.wait_for(2, "port", std::nullopt, 5s));
  ASSERT_TRUE(wait_phase(HostPhase::Ready, 5s));
  EXPECT_EQ(tree.record(2).first("port"), tree.record(1).first("port"));
  auto evals = shell.texts("eval", "main");
  const bool restart_pushed = std::any_of(evals.begin(), evals.end(), [](const std::string& e) {
    return e.find("Corvantel stopped unexpectedly (exit code 3). Restarting\u2026") != std::string::npos;
  });
  EXPECT_TRUE(restart_pushed);
  EXPECT_TRUE(wait_address_handed_over(5s));
  EXPECT_EQ(shell.texts("navigate", "main").size(), 1u) << "only to the first host page: the restart stays on the "
                                                          "page and hands it the address in place";
  EXPECT_GE(allowed.size(), 2u);

  const auto log = log_text();
  EXPECT_NE(log.find("--- Corvantel for " + folder.string() + "\nVersion: 1.2.3\nloading\nApp: http://127.0.0.1:"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("s3cret"), std::string::npos) << "token values never reach the log";
  EXPECT_NE(log.find("?token=\u2026"), std::string::npos);
}

TEST_F(HostsWithFakeService, AHugeLineIsHeldAtMostAMebibyteAndShownAndLoggedCutShort) {
  // 5 MiB of one line, then a line the protocol knows and a line to show.
  tree.plan("write \u00e9\nflood 5242880\nsay \nsay Version: 2.0\nsay loading\nwait\n");
  own_service();
  make();
  start_host(*hosts, "main", tree.folder("site"), false);
  ASSERT_TRUE(wait_message("loading", 10s)) << status()->message.substr(0, 80);
  EXPECT_EQ(status()->version, "2.0") << "the stream goes on after the huge line";

  const auto log = log_text();
  const std::string logged_huge = "\u00e9" + std::string(kLoggedLineChars - 1, 'x') + "\u2026\n";
  EXPECT_NE(log.find("\n" + logged_huge + "Version: 2.0\nloading\n"), std::string::npos) << log.substr(0, 200);
  EXPECT_LT(log.size(), 3 * kLoggedLineChars);

  // The huge line itself was the status message for a while: never more than its first characters.
  const std::string shown_huge = "\u00e9" + std::string(kStatusLineChars - 1, 'x') + "\u2026";
  const auto evals = shell.texts("eval", "main");
  EXPECT_TRUE(std::any_of(evals.begin(), evals.end(), [&](const std::string& e) { return e.find(shown_huge) != std::string::npos; }));
  for (const auto& e : evals) EXPECT_LT(e.size(), 2 * kStatusLineChars) << "a status push carries the line cut short";
}

TEST_F(HostsWithFakeService, TheFourthCrashWithinTheWindowLeavesTheHostFailed) {
  tree.plan("serve\nsay App: http://127.0.0.1:{port}/\nsleep 50\nexit 1\n");
  own_service();
  make();
  start_host(*hosts, "main", tree.folder("site"), false);
  ASSERT_TRUE(wait_message("Corvantel stopped unexpectedly (exit code 1).", 10s)) << status()->message;
  EXPECT_EQ(status()->phase, HostPhase::Failed);
  std::this_thread::sleep_for(300ms);  // a fifth start would come after 50 ms
  EXPECT_EQ(tree.runs(), 4) << "three restarts, then no more";
  EXPECT_EQ(shell.webview_url("main"), platform::kStatusPageUrl);
}

TEST_F(HostsWithFakeService, AServiceThatNeverBecomesReadyFailsWithItsLastLineAndIsNotRestarted) {
  tree.plan("say loading models\nsay    \nexit 2\n");
  own_service();
  make();
  start_host(*hosts, "main", tree.folder("site"), false);
  ASSERT_TRUE(wait_phase(HostPhase::Failed, 5s));
  EXPECT_EQ(status()->message, "Corvantel stopped before it was ready (exit code 2). loading models");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(tree.runs(), 1);
  EXPECT_EQ(shell.webview_url("main"), platform::kStatusPageUrl);
}

TEST_F(HostsWithFakeService, AnInvalidLineEndsTheWatchAndStopsTheChild) {
  // SIGTERM ignored, so the child surely reads "Stop:" and exits by itself with code 0.
  tree.plan("ignore-term\nsay first\nsay bad \\xff byte\nwait\n");
  own_service();
  make();
  start_host(*hosts, "main", tree.folder("site"), false);
  ASSERT_TRUE(wait_phase(HostPhase::Failed, 5s));
  EXPECT_TRUE(tree.record(1).has("control", "Stop:"));
  EXPECT_TRUE(test::wait_until([&] { return test::process_ended(tree.record(1).pid()); }, 2s));
  EXPECT_EQ(status()->message, "Corvantel stopped before it was ready (exit code 0). first")
      << tree.record(1).summary();
}

TEST_F(HostsWithFakeService, AMissingProgramFailsTheOwnServiceForGoodButRetriesTheAttachedOne) {
  own_service();
  make();
  std::filesystem::remove(tree.service_program());
  start_host(*hosts, "main", tree.folder("site"), false);
  ASSERT_TRUE(wait_phase(HostPhase::Failed, 5s));
  EXPECT_EQ(status()->message, "Could not start Corvantel: No such file or directory");
  EXPECT_EQ(shell.webview_url("main"), platform::kStatusPageUrl);
  const auto pushes = shell.texts("eval", "main").size();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(shell.texts("eval", "main").size(), pushes) << "no retry";
}

TEST_F(HostsWithFakeService, AnAttachedHostThatCannotBeStartedIsRetriedAndKeepsItsPageOnScreen) {
  tree.plan(1, "say App: http://127.0.0.1:4099/\nsleep 100\nexit 1\n");
  installed->set(std::uint16_t{4099});
  make();
  start_host(*hosts, "main", tree.folder("site"), false);
  ASSERT_TRUE(wait_phase(HostPhase::Ready, 5s));
  shell.set_url("main", "http://127.0.0.1:4099/");  // the page has loaded
  std::filesystem::remove(tree.service_program());   // the reconnect cannot start

  ASSERT_TRUE(test::wait_until(
      [&] { return status()->message == "Could not start Corvantel: No such file or directory Trying again in 2 s."; },
      5s))
      << status()->message;
  EXPECT_EQ(status()->phase, HostPhase::Failed);
  EXPECT_EQ(shell.texts("navigate", "main"), std::vector<std::string>{"http://127.0.0.1:4099/"})
      << "the host's page stays on screen";

  // The program comes back: a later retry reaches the host again.
  tree.plan("say App: http://127.0.0.1:4099/\nwait\n");
  std::filesystem::create_symlink(CORVANTEL_FAKE_SERVICE, tree.service_program());
  ASSERT_TRUE(wait_phase(HostPhase::Ready, 5s));
  EXPECT_EQ(read_attempts(), 0u);
}

TEST_F(HostsWithFakeService, ALaterAnnouncementMovesThePageInPlaceWithoutAStatusPush) {
  tree.plan("serve\nsay App: http://127.0.0.1:{port}/\nsleep 100\nsay App: http://127.0.0.1:{port}/second\nwait\n");
  own_service();
  make();
  start_host(*hosts, "main", tree.folder("site"), false);
  // The address is recorded before the window hears of it: wait for the window's side.
  std::vector<std::string> evals;
  ASSERT_TRUE(test::wait_until(
      [&] {
        evals = shell.texts("eval", "main");
        return !evals.empty() && evals.back().starts_with("window.corvantelHostAddress ?");
      },
      5s))
      << "the same origin gets the address in place";
  EXPECT_EQ(host_page_address(*hosts, "main"), announced(1) + "second");
  EXPECT_EQ(allowed, (std::vector<std::string>{announced(1), announced(1) + "second"}));
  EXPECT_EQ(shell.texts("navigate", "main"), std::vector<std::string>{announced(1)});
  EXPECT_EQ(std::count_if(evals.begin(), evals.end(),
                          [](const std::string& e) { return e.find("\"phase\":\"ready\"") != std::string::npos; }),
            0)
      << "readiness pushes no status";
}

TEST_F(HostsWithFakeService, AClosedWindowsHostIsStoppedAndItsWatchShowsNothing) {
  tree.plan("serve\nsay App: http://127.0.0.1:{port}/\nwait\n");
  own_service();
  make();
  start_host(*hosts, "main", tree.folder("site"), false);
  ASSERT_TRUE(wait_phase(HostPhase::Ready, 5s));
  const auto pid = tree.record(1).pid();
  shell.clear_requests();
  forget_host(*hosts, "main");
  EXPECT_TRUE(test::wait_until([&] { return !test::process_exists(pid); }, 3s));
  EXPECT_TRUE(tree.record(1).has("control", "Stop:") || tree.record(1).has("signal", "TERM"));
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(shell.requests().empty()) << "no status page, no push, no restart";
  EXPECT_EQ(tree.runs(), 1);
}

TEST_F(HostsWithFakeService, WhenAttachedStopAllDrainsNothingAndShutdownStopsOnlyTheAttachingChild) {
  tree.plan("say App: http://127.0.0.1:4099/\nwait\n");
  installed->set(std::uint16_t{4099});
  make();
  start_host(*hosts, "main", tree.folder("site"), false);
  ASSERT_TRUE(wait_phase(HostPhase::Ready, 5s));
  stop_all_hosts(*hosts);
  EXPECT_FALSE(tree.record(1).has("control", "Drain:"));
  EXPECT_TRUE(test::process_exists(tree.record(1).pid()));
  shutdown_hosts(*hosts);
  EXPECT_FALSE(test::process_exists(tree.record(1).pid()));
}

TEST_F(HostsWithFakeService, OnlyLocalAddressesOfTheOwnServiceAreShown) {
  tree.plan("serve\nsay App: https://example.com/phish\nsay App: not a url\nsay App: http://127.0.0.1:{port}/\nwait\n");
  own_service();
  make();
  start_host(*hosts, "main", tree.folder("site"), false);
  ASSERT_TRUE(wait_phase(HostPhase::Ready, 5s));
  ASSERT_TRUE(wait_navigated(5s));
  EXPECT_EQ(shell.texts("navigate", "main"), (std::vector<std::string>{announced(1)}));
  EXPECT_EQ(allowed, std::vector<std::string>{announced(1)});
  EXPECT_NE(log_text().find("App: https://example.com/phish\nNot shown: the address is not on this computer\n"),
            std::string::npos);
}

TEST_F(HostsWithFakeService, AnAttachedHostIsRetriedWithBackOffAndOnlyItsOwnAddressIsShown) {
  const std::uint16_t port = 4099;
  tree.plan(1, "say App: http://localhost:4099/\nsay refused\nexit 1\n");
  tree.plan(2, "exit 1\n");
  tree.plan(3, "exit 1\n");
  tree.plan(4, "say App: http://127.0.0.1:4099/\nwait\n");
  installed->set(port);
  make();
  start_host(*hosts, "main", tree.folder("site"), false);
  ASSERT_TRUE(wait_phase(HostPhase::Ready, 10s));
  EXPECT_EQ(tree.runs(), 4);

  std::vector<std::string> failures;
  for (const auto& e : shell.texts("eval", "main")) {
    auto at = e.find("\"message\":\"Could not connect");
    if (at != std::string::npos) failures.push_back(e.substr(at + 11, e.find('"', at + 11) - at - 11));
  }
  EXPECT_EQ(failures, (std::vector<std::string>{"Could not connect (exit code 1). refused Trying again in 1 s.",
                                                "Could not connect (exit code 1). Trying again in 2 s.",
                                                "Could not connect (exit code 1). Trying again in 5 s."}));
  auto record = tree.record(1);
  EXPECT_EQ(record.all("argv"),
            (std::vector<std::string>{tree.service_program().string(), "app", "attach", "--port", "4099"}));
  EXPECT_EQ(record.first("cwd"), std::filesystem::current_path().string());
  EXPECT_FALSE(record.has("env", "CORVANTEL_DESKTOP=1"));
  EXPECT_NE(log_text().find("App: http://localhost:4099/\nNot shown: the address is not the installed host's\n"),
            std::string::npos);
  EXPECT_EQ(read_attempts(), 0u);
}

TEST_F(HostsWithFakeService, DrainLeavesAnAnsweringChildToFinishAndStopsOrReapsTheOthers) {
  struct Case {
    const char* name;
    const char* on_drain;
    bool stopped;  // got "Stop:" after the drain
  };
  const std::vector<Case> cases = {
      {"answers Draining: and finishes by itself", "on-drain answer 1000", false},
      {"stays silent and is stopped after the time-out", "on-drain ignore", true},
      {"exits by itself without answering", "on-drain exit", false},
  };
  own_service();
  make();
  int run = 0;
  for (const auto& c : cases) {
    tree.plan(std::string(c.on_drain) + "\nserve\nsay App: http://127.0.0.1:{port}/\nwait\n");
    start_host(*hosts, "main", tree.folder("site"), false);
    ++run;
    ASSERT_TRUE(tree.wait_for(run, "port", std::nullopt, 5s)) << c.name;
    ASSERT_TRUE(wait_phase(HostPhase::Ready, 5s)) << c.name;
    const auto pid = tree.record(run).pid();

    const auto began = Clock::now();
    stop_all_hosts(*hosts);
    const auto took = Clock::now() - began;
    auto record = tree.record(run);
    EXPECT_TRUE(record.has("control", "Drain:")) << c.name;
    // "Stop:" and SIGTERM come back to back; the child may die of the signal before it has read
    // the line, so either one shows the stop.
    EXPECT_EQ(record.has("control", "Stop:") || record.has("signal", "TERM"), c.stopped) << c.name;
    if (!c.stopped) {
      EXPECT_LT(took, test::scaled_host_timings().drain_timeout) << c.name << ": returned without waiting out the time-out";
    }
    if (std::string(c.on_drain).starts_with("on-drain answer")) {
      EXPECT_FALSE(test::process_ended(pid)) << c.name << ": still finishing its work";
    }
    // Every child is reaped in the end, the one left draining too.
    EXPECT_TRUE(test::wait_until([&] { return !test::process_exists(pid); }, 3s)) << c.name;
    EXPECT_EQ(status()->phase, HostPhase::Ready) << c.name << ": drained hosts keep their phase";
  }
}

TEST_F(HostsWithFakeService, RunningAnswersReachTheCellsOfTheAskedChildren) {
  tree.plan("on-running 4\nserve\nsay App: http://127.0.0.1:{port}/\nwait\n");
  own_service();
  make();
  start_host(*hosts, "main", tree.folder("site"), false);
  ASSERT_TRUE(wait_phase(HostPhase::Ready, 5s));
  auto cells = ask_running_counts(*hosts);
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_TRUE(test::wait_until([&] { return cells[0]->load() == 4; }, 2s)) << cells[0]->load();
  EXPECT_TRUE(tree.record(1).has("control", "Running:"));
}

TEST_F(HostsWithFakeService, AChildThatIgnoresSigtermIsKilledAfterTheRealThreeSeconds) {
  tree.plan("ignore-term\non-stop ignore\non-eof stay\nserve\nsay App: http://127.0.0.1:{port}/\nwait\n");
  own_service();
  make(true, HostTimings{});
  start_host(*hosts, "main", tree.folder("site"), false);
  ASSERT_TRUE(wait_phase(HostPhase::Ready, 5s));
  const auto pid = tree.record(1).pid();

  const auto began = Clock::now();
  shutdown_hosts(*hosts);
  const auto took = Clock::now() - began;
  EXPECT_GE(took, 3s);
  EXPECT_LT(took, 8s) << "SIGKILL follows the 3 s grace, not much later";
  auto record = tree.record(1);
  EXPECT_TRUE(record.has("control", "Stop:"));
  EXPECT_TRUE(record.has("signal", "TERM"));
  EXPECT_FALSE(test::process_exists(pid)) << "killed and reaped";
}

TEST_F(HostsWithFakeService, AStartOvertakenBeforeTheDecisionSpawnsNothing) {
  make();
  start_host(*hosts, "main", tree.folder("first"), false);
  start_host(*hosts, "main", tree.folder("second"), false);
  own_service();
  ASSERT_TRUE(wait_phase(HostPhase::Ready, 5s));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(tree.runs(), 1);
  EXPECT_EQ(tree.record(1).first("cwd"), tree.folder("second").string());
}

TEST_F(HostsWithFakeService, ARestartDrainsTheOldChildBeforeTheNewOneStarts) {
  tree.plan(1, "on-drain answer 100\nserve\nsay App: http://127.0.0.1:{port}/\nwait\n");
  tree.plan(2, "serve\nsay App: http://127.0.0.1:{port}/\nwait\n");
  own_service();
  make();
  start_host(*hosts, "main", tree.folder("site"), false);
  ASSERT_TRUE(wait_phase(HostPhase::Ready, 5s));
  restart_host(*hosts, "main");
  ASSERT_TRUE(tree.wait_for(2, "port", std::nullopt, 5s));
  EXPECT_TRUE(tree.record(1).has("control", "Drain:"));
  EXPECT_FALSE(tree.record(1).has("control", "Stop:")) << "it answered, so it was left to finish";
  ASSERT_TRUE(wait_phase(HostPhase::Ready, 5s));
  EXPECT_TRUE(test::wait_until([&] { return !test::process_exists(tree.record(1).pid()); }, 3s));
}

TEST_F(HostsWithFakeService, TwoHostsShareNoDescriptorsAndNothingOutlivesShutdown) {
  tree.plan("serve\nsay App: http://127.0.0.1:{port}/\ngrandchild 200\nwait\n");
  shell.add_window("second", platform::kStatusPageUrl);
  own_service();
  make();
  start_host(*hosts, "main", tree.folder("one"), false);
  ASSERT_TRUE(wait_phase(HostPhase::Ready, 5s, "main"));
  start_host(*hosts, "second", tree.folder("two"), false);
  ASSERT_TRUE(wait_phase(HostPhase::Ready, 5s, "second"));
  for (int run = 1; run <= 2; ++run) {
    EXPECT_EQ(tree.record(run).all("fd"), (std::vector<std::string>{"0", "1", "2"})) << "run " << run;
  }
  const auto pids = std::vector<pid_t>{tree.record(1).pid(), tree.record(2).pid()};
  shutdown_hosts(*hosts);
  for (auto pid : pids) EXPECT_FALSE(test::process_exists(pid)) << "pid " << pid << " stopped and reaped";
  EXPECT_TRUE(list_hosts(*hosts).empty());
}

TEST_F(HostsWithFakeService, AGrandchildHoldingStderrDelaysTheEndUntilItCloses) {
  tree.plan(1, "serve\nsay App: http://127.0.0.1:{port}/\ngrandchild-until released\nexit 0\n");
  tree.plan(2, "serve\nsay App: http://127.0.0.1:{port}/\nwait\n");
  own_service();
  make();
  start_host(*hosts, "main", tree.folder("site"), false);
  ASSERT_TRUE(tree.wait_for(1, "exit", "0", 5s));
  std::this_thread::sleep_for(150ms);  // an end of output would show well within this
  EXPECT_EQ(status()->phase, HostPhase::Ready) << "the output has not ended while the grandchild holds it";
  EXPECT_EQ(tree.runs(), 1);
  tree.release("released");
  ASSERT_TRUE(tree.wait_for(2, "port", std::nullopt, 5s));
  EXPECT_FALSE(test::process_exists(tree.record(1).pid())) << "the exited child was reaped";
}

}  // namespace
}  // namespace corvantel::hosts
