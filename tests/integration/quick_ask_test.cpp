// Quick Ask against real host supervision and the fake agent service, with a recording window
// shell: which host it shows, when it builds, refreshes or rebuilds its window, and how it follows
// a host that restarts.

#include "desktop/quick.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <mutex>

#include "hosts/host_stop.hpp"
#include "hosts/hosts.hpp"
#include "support/fake_service_tree.hpp"
#include "support/fake_window_shell.hpp"
#include "support/process.hpp"

namespace corvantel::desktop {
namespace {

using namespace std::chrono_literals;

constexpr const char* kFirstPage = "http://127.0.0.1:4099/?token=one";

class QuickAskFlows : public testing::Test {
 protected:
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);
    shell.add_window("main", "corvantel-shell://localhost/index.html");
    services.shell = &shell;
    services.quick = &quick;
    services.hosts = [this]() -> hosts::Hosts& { return *hosts; };
    services.last_focused_main_label = [this] {
      std::lock_guard lock(mutex);
      return focused;
    };
    services.open_main_window = [this] { ++main_window_opened; };
    services.show_window = [this](const std::string& label) {
      std::lock_guard lock(mutex);
      shown.push_back(label);
    };
    services.theme_setting = [] { return Theme::System; };
    services.language_choice = [] { return LanguageChoice::System; };

    hosts::HostServices h;
    h.shell = &shell;
    h.service_program = [this] { return tree.service_program(); };
    h.config_folder = [this] { return std::optional(tree.root() / "config"); };
    h.log_folder = [this] { return std::optional(tree.root() / "logs"); };
    h.update_quick_window = [this](const std::string& address) { update_quick_window(services, address); };
    h.login_path = login_path;
    installed->set(std::nullopt);
    login_path->set(std::nullopt);
    hosts.emplace(h, installed, true, test::scaled_host_timings());
  }

  void TearDown() override {
    hosts::shutdown_hosts(*hosts);
    hosts.reset();
  }

  bool wait_page(const std::string& label, const std::string& address) {
    return test::wait_until([&] { return hosts::host_page_address(*hosts, label) == address; }, 10s);
  }

  std::optional<std::string> remembered() {
    std::lock_guard lock(quick.lock);
    return quick.url;
  }

  std::vector<std::string> shown_labels() {
    std::lock_guard lock(mutex);
    return shown;
  }

  test::FakeServiceTree tree;
  test::FakeWindowShell shell;
  Quick quick;
  QuickServices services;
  std::mutex mutex;
  std::optional<std::string> focused;
  std::vector<std::string> shown;
  std::atomic<int> main_window_opened{0};
  hosts::InstalledHost installed = std::make_shared<hosts::InstalledHostCell>();
  hosts::LoginPath login_path = std::make_shared<hosts::LoginPathCell>();
  std::optional<hosts::Hosts> hosts;  // last: its workers use the members above
};

TEST_F(QuickAskFlows, WithoutAHostTheFolderWindowOpensInstead) {
  quick_window_thread(services);
  EXPECT_EQ(main_window_opened.load(), 1);
  EXPECT_TRUE(shell.texts("create", "quick").empty());
}

TEST_F(QuickAskFlows, AHostWithoutAPageYetBringsItsFolderWindowForward) {
  tree.plan("say loading\nwait\n");
  hosts::start_host(*hosts, "main", tree.folder("site"), false);
  ASSERT_TRUE(tree.wait_for(1, "pid", std::nullopt, 10s));
  ASSERT_TRUE(hosts::host_folder(*hosts, "main"));

  quick_window_thread(services);
  EXPECT_EQ(shown_labels(), std::vector<std::string>{"main"});
  EXPECT_TRUE(shell.texts("create", "quick").empty());
  EXPECT_EQ(main_window_opened.load(), 0);
}

TEST_F(QuickAskFlows, TheSameOriginIsBroughtBackAndFollowedInPlace) {
  tree.plan(1, std::string("say App: ") + kFirstPage + "\nwait\n");
  tree.plan(2, "say App: http://127.0.0.1:4099/?token=two\nwait\n");
  hosts::start_host(*hosts, "main", tree.folder("site"), false);
  ASSERT_TRUE(wait_page("main", kFirstPage));

  quick_window_thread(services);
  EXPECT_EQ(shell.texts("create", "quick"), std::vector<std::string>{quick_url(kFirstPage)});
  EXPECT_EQ(remembered(), kFirstPage);
  EXPECT_EQ(shell.texts("show", "quick").size(), 1u);
  EXPECT_EQ(shell.texts("focus", "quick").size(), 1u);
  EXPECT_EQ(shell.texts("background", "quick").size(), 1u);

  // Shown but without the focus: the toggle centres, shows and focuses it on its own thread.
  toggle_quick_ask(services);
  ASSERT_TRUE(test::wait_until([&] { return shell.texts("focus", "quick").size() == 2; }, 10s));
  EXPECT_EQ(shell.texts("center", "quick").size(), 1u);
  EXPECT_TRUE(shell.texts("hide", "quick").empty());

  // Shown and focused: the toggle hides it.
  shell.set_focused("quick");
  toggle_quick_ask(services);
  EXPECT_EQ(shell.texts("hide", "quick").size(), 1u);

  // The host restarts with a new token on the same origin: the open window gets the new address
  // by script, without a reload or a rebuild.
  hosts::restart_host(*hosts, "main");
  ASSERT_TRUE(wait_page("main", "http://127.0.0.1:4099/?token=two"));
  ASSERT_TRUE(test::wait_until([&] { return remembered() == "http://127.0.0.1:4099/?token=two"; }, 10s));
  auto evals = shell.texts("eval", "quick");
  ASSERT_EQ(evals.size(), 1u);
  EXPECT_NE(evals[0].find("\"http://127.0.0.1:4099/?token=two&quick=1&session=quick\""), std::string::npos)
      << evals[0];
  EXPECT_TRUE(shell.texts("navigate", "quick").empty());
  EXPECT_EQ(shell.texts("create", "quick").size(), 1u);
}

TEST_F(QuickAskFlows, AnotherOriginIsLeftAloneUntilTheNextToggleRebuildsTheWindow) {
  tree.plan(1, std::string("say App: ") + kFirstPage + "\nwait\n");
  tree.plan(2, "say App: http://localhost:4099/\nwait\n");
  hosts::start_host(*hosts, "main", tree.folder("site"), false);
  ASSERT_TRUE(wait_page("main", kFirstPage));
  quick_window_thread(services);
  ASSERT_EQ(shell.texts("create", "quick").size(), 1u);

  hosts::restart_host(*hosts, "main");
  ASSERT_TRUE(wait_page("main", "http://localhost:4099/"));
  EXPECT_TRUE(shell.texts("eval", "quick").empty()) << "a page of another origin is not handed over";
  EXPECT_EQ(remembered(), kFirstPage);

  shell.clear_requests();
  quick_window_thread(services);
  auto requests = shell.requests();
  std::vector<std::string> quick_requests;
  for (const auto& r : requests) {
    if (r.label == "quick") quick_requests.push_back(r.kind + (r.kind == "create" ? " " + r.text : ""));
  }
  EXPECT_EQ(quick_requests, (std::vector<std::string>{"close", "create http://localhost:4099/?&quick=1&session=quick",
                                                      "background", "show", "focus"}));
  EXPECT_EQ(remembered(), "http://localhost:4099/");
}

TEST_F(QuickAskFlows, TheLastFocusedFolderWindowsHostIsPreferredOverTheFirstHost) {
  tree.plan(1, "say App: http://127.0.0.1:4099/\nwait\n");
  tree.plan(2, "say App: http://127.0.0.1:4098/\nwait\n");
  hosts::start_host(*hosts, "main", tree.folder("zeta"), false);
  ASSERT_TRUE(wait_page("main", "http://127.0.0.1:4099/"));
  hosts::start_host(*hosts, "other", tree.folder("alpha"), false);
  ASSERT_TRUE(wait_page("other", "http://127.0.0.1:4098/"));

  {
    std::lock_guard lock(mutex);
    focused = "main";
  }
  quick_window_thread(services);
  EXPECT_EQ(remembered(), "http://127.0.0.1:4099/");

  // A focused label without a host falls back to the first host in the host list ("alpha").
  {
    std::lock_guard lock(mutex);
    focused = "gone";
  }
  quick_window_thread(services);
  EXPECT_EQ(remembered(), "http://127.0.0.1:4098/");
}

}  // namespace
}  // namespace corvantel::desktop
