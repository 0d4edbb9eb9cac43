// The quit confirmation against real hosts of the fake agent service: the "Running:" round trip,
// the question's texts, and what each answer does to the children and to the single-instance
// name, which a decided quit gives up before anything else. The dialog is a stand-in
// that records the question and answers as scripted; the exit is recorded, not performed.

#include "app/quit_wiring.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/shell.hpp"
#include "hosts/host_status.hpp"
#include "hosts/host_stop.hpp"
#include "hosts/hosts.hpp"
#include "platform/web_context.hpp"
#include "support/fake_service_tree.hpp"
#include "support/fake_window_shell.hpp"
#include "support/process.hpp"

namespace corvantel::core {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kServeAndAnnounce = "serve\nsay App: http://127.0.0.1:{port}/\nwait\n";

class QuitWithFakeHosts : public testing::Test {
 protected:
  void SetUp() override { ::signal(SIGPIPE, SIG_IGN); }
  void TearDown() override {
    if (hosts) hosts::shutdown_hosts(*hosts);
  }

  // Starts one host per plan ("on-running …" lines), run k being the k-th host, and waits until
  // every one is ready.
  void start_hosts(const std::vector<std::string>& running_plans) {
    installed->set(std::nullopt);
    login_path->set(std::nullopt);
    make_hosts();
    first_run = tree.runs() + 1;  // runs are counted across the whole tree
    for (std::size_t i = 0; i < running_plans.size(); ++i) {
      const std::string label = i == 0 ? "main" : "folder-" + std::to_string(i + 1);
      window_shell.add_window(label, platform::kStatusPageUrl);
      tree.plan(first_run + int(i), running_plans[i] + "\n" + kServeAndAnnounce);
      hosts::start_host(*hosts, label, tree.folder("site" + std::to_string(i)), false);
      ASSERT_TRUE(test::wait_until(
          [&] {
            auto s = hosts::host_status(*hosts, label);
            return s && s->phase == hosts::HostPhase::Ready;
          },
          5s))
          << label;
    }
  }

  void make_hosts() {
    hosts::HostServices services;
    services.shell = &window_shell;
    services.service_program = [this] { return tree.service_program(); };
    services.config_folder = [this] { return std::optional(tree.root() / "config"); };
    services.log_folder = [this] { return std::optional(tree.root() / "logs"); };
    services.login_path = login_path;
    hosts.emplace(services, installed, true, test::scaled_host_timings());
  }

  // The application's services, with the dialog answered by `answer` and every step recorded.
  std::shared_ptr<QuitServices> services(std::function<QuitAnswer()> answer) {
    auto s = std::make_shared<QuitServices>(application_quit_services(*hosts, shell, [this, answer](const QuitQuestion& q) {
      record("ask");
      {
        std::lock_guard lock(mutex);
        questions.push_back(q);
      }
      return answer();
    }));
    auto ask_running = s->ask_running_counts;
    s->ask_running_counts = [this, ask_running] {
      record("ask running");
      return ask_running();
    };
    auto give_up = s->give_up_instance;
    s->give_up_instance = [this, give_up] {
      record("give up the name");
      give_up();
    };
    auto stop_all = s->stop_all_hosts;
    s->stop_all_hosts = [this, stop_all] {
      record("stop all");
      stop_all();
    };
    auto shutdown = s->shutdown_hosts;
    s->shutdown_hosts = [this, shutdown] {
      record("shutdown");
      shutdown();
    };
    s->exit_application = [this](int status) { record("exit " + std::to_string(status)); };
    return s;
  }

  void record(const std::string& step) {
    std::lock_guard lock(mutex);
    steps.push_back(step);
    changed.notify_all();
  }
  std::vector<std::string> recorded() {
    std::lock_guard lock(mutex);
    return steps;
  }
  long count(const std::string& step) {
    const auto all = recorded();
    return std::count(all.begin(), all.end(), step);
  }

  test::FakeServiceTree tree;
  test::FakeWindowShell window_shell;
  hosts::InstalledHost installed = std::make_shared<hosts::InstalledHostCell>();
  hosts::LoginPath login_path = std::make_shared<hosts::LoginPathCell>();
  std::optional<hosts::Hosts> hosts;
  int first_run = 1;
  Shell shell{"", Theme::System, LanguageChoice::En, false};

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> steps;
  std::vector<QuitQuestion> questions;
};

using Steps = std::vector<std::string>;

TEST_F(QuitWithFakeHosts, NothingRunningQuitsAtOnceWithoutAQuestion) {
  const struct {
    const char* name;
    std::vector<std::string> plans;
  } cases[] = {
      {"no host", {}},
      {"hosts answering 0", {"on-running 0", "on-running 0"}},
  };
  for (const auto& c : cases) {
    start_hosts(c.plans);
    steps.clear();
    const auto began = Clock::now();
    quit_confirm_thread(*services([] { return QuitAnswer::Cancel; }));
    EXPECT_LT(Clock::now() - began, 1500ms) << c.name << ": waited for answers that had come";
    EXPECT_EQ(recorded(), (Steps{"ask running", "give up the name", "shutdown", "exit 0"})) << c.name;
    for (int run = first_run; run < first_run + int(c.plans.size()); ++run) {
      EXPECT_TRUE(tree.record(run).has("control", "Running:")) << c.name << " run " << run;
    }
    hosts.reset();
  }
}

TEST_F(QuitWithFakeHosts, AttachedToTheInstalledHostQuitsWithoutAskingAnyone) {
  installed->set(std::optional<std::uint16_t>(4321));
  login_path->set(std::nullopt);
  make_hosts();
  quit_confirm_thread(*services([] { return QuitAnswer::Cancel; }));
  EXPECT_EQ(recorded(), (Steps{"give up the name", "shutdown", "exit 0"}));
}

TEST_F(QuitWithFakeHosts, TheQuestionCountsTheRunningRequests) {
  const struct {
    const char* name;
    std::vector<std::string> plans;
    const char* text;
  } cases[] = {
      {"one request", {"on-running 1"},
       "1 request is still running. In the background it finishes, 30 minutes at most, and shows when you open the "
       "app again. Otherwise it stops now."},
      {"two hosts with 2 and 3", {"on-running 2", "on-running 3"},
       "5 requests are still running. In the background they finish, 30 minutes at most, and show when you open the "
       "app again. Otherwise they stop now."},
  };
  for (const auto& c : cases) {
    start_hosts(c.plans);
    questions.clear();
    quit_confirm_thread(*services([] { return QuitAnswer::StopAndQuit; }));
    ASSERT_EQ(questions.size(), 1u) << c.name;
    EXPECT_EQ(questions[0], (QuitQuestion{"Quit Corvantel?", c.text, "Finish in Background", "Stop and Quit", "Cancel"}))
        << c.name;
    hosts.reset();
  }
}

TEST_F(QuitWithFakeHosts, ASilentHostIsWaitedForTheRealOneAndAHalfSeconds) {
  start_hosts({"on-running ignore", "on-running 2"});
  const auto began = Clock::now();
  quit_confirm_thread(*services([] { return QuitAnswer::StopAndQuit; }));
  const auto took = Clock::now() - began;
  EXPECT_GE(took, 1500ms);
  EXPECT_LT(took, 4s) << "the stop of two children is bounded by the scaled grace";
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].text.substr(0, 2), "2 ") << questions[0].text;
}

TEST_F(QuitWithFakeHosts, StopAndQuitStopsWithoutADrain) {
  start_hosts({"on-running 1"});
  const auto pid = tree.record(1).pid();
  quit_confirm_thread(*services([] { return QuitAnswer::StopAndQuit; }));
  EXPECT_EQ(recorded(), (Steps{"ask running", "ask", "give up the name", "shutdown", "exit 0"}));
  const auto record = tree.record(1);
  EXPECT_FALSE(record.has("control", "Drain:")) << record.summary();
  // "Stop:" and SIGTERM go out together; the service may record either before it ends.
  EXPECT_TRUE(record.has("control", "Stop:") || record.has("signal", "TERM")) << record.summary();
  EXPECT_TRUE(test::process_ended(pid));
}

TEST_F(QuitWithFakeHosts, FinishInBackgroundDrainsBeforeShuttingDown) {
  start_hosts({"on-running 1\non-drain answer 300"});
  const auto pid = tree.record(1).pid();
  quit_confirm_thread(*services([] { return QuitAnswer::FinishInBackground; }));
  EXPECT_EQ(recorded(), (Steps{"ask running", "ask", "give up the name", "stop all", "shutdown", "exit 0"}));
  const auto record = tree.record(1);
  EXPECT_TRUE(record.has("control", "Drain:")) << record.summary();
  EXPECT_FALSE(record.has("control", "Stop:")) << "a draining child is left to finish: " << record.summary();
  EXPECT_TRUE(test::wait_until([&] { return !test::process_exists(pid); }, 3s)) << "the drained child is reaped";
}

TEST_F(QuitWithFakeHosts, OneQuestionAtATimeAndCancelKeepsTheHostsRunning) {
  start_hosts({"on-running 1"});
  const auto pid = tree.record(1).pid();
  std::mutex gate_mutex;
  std::condition_variable gate_changed;
  std::optional<QuitAnswer> gate;
  auto quit = services([&] {
    std::unique_lock lock(gate_mutex);
    gate_changed.wait(lock, [&] { return gate.has_value(); });
    return *std::exchange(gate, std::nullopt);
  });
  auto wait_steps = [&](std::size_t asks) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 5s, [&] { return std::count(steps.begin(), steps.end(), "ask") == long(asks); });
  };
  auto answer = [&](QuitAnswer a) {
    std::lock_guard lock(gate_mutex);
    gate = a;
    gate_changed.notify_all();
  };

  start_quit_confirmation(shell, quit);
  start_quit_confirmation(shell, quit);
  ASSERT_TRUE(wait_steps(1));
  start_quit_confirmation(shell, quit);  // while the question is up
  answer(QuitAnswer::Cancel);
  ASSERT_TRUE(test::wait_until([&] { return !shell.menu_state().quitting; }, 5s)) << "Cancel clears the quit flag";
  EXPECT_EQ(count("ask running"), 1);
  EXPECT_EQ(count("shutdown"), 0);
  EXPECT_EQ(count("give up the name"), 0) << "the shell keeps hearing second starts";
  EXPECT_TRUE(test::process_exists(pid) && !test::process_ended(pid)) << "the host keeps running";

  start_quit_confirmation(shell, quit);
  ASSERT_TRUE(wait_steps(2)) << "a quit after Cancel asks again";
  answer(QuitAnswer::StopAndQuit);
  std::unique_lock lock(mutex);
  EXPECT_TRUE(changed.wait_for(lock, 5s, [&] { return !steps.empty() && steps.back() == "exit 0"; }));
}

}  // namespace
}  // namespace corvantel::core
