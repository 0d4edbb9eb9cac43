// The registry's own rules, with a recording window shell and an installed-host decision that is
// never settled, so no start gets as far as spawning.

#include <gtest/gtest.h>

#include "hosts/host_status.hpp"
#include "hosts/host_stop.hpp"
#include "hosts/hosts.hpp"
#include "platform/web_context.hpp"
#include "support/fake_window_shell.hpp"
#include "support/temp_home.hpp"

namespace corvantel::hosts {
namespace {

constexpr const char* kHostPage = "http://127.0.0.1:8123/";

class HostsRegistry : public testing::Test {
 protected:
  HostsRegistry() {
    shell.add_window("main", platform::kStatusPageUrl);
    HostServices services;
    services.shell = &shell;
    services.service_program = [] { return std::filesystem::path("/nonexistent"); };
    services.config_folder = [this] { return std::optional(tree.config_home()); };
    services.login_path = std::make_shared<LoginPathCell>();
    hosts.emplace(services, installed, true);
  }

  // Stands in for the watch: the host announced `page`.
  void announce(const std::string& label, const std::string& page) {
    auto& registry = *hosts->registry();
    std::lock_guard lock(registry.lock);
    auto& host = registry.entries.at(label);
    host.page = page;
    host.last_page = page;
    host.phase = HostPhase::Ready;
  }

  template <typename F>
  void edit(const std::string& label, F change) {
    auto& registry = *hosts->registry();
    std::lock_guard lock(registry.lock);
    change(registry.entries.at(label));
  }

  template <typename F>
  auto read(const std::string& label, F get) {
    auto& registry = *hosts->registry();
    std::lock_guard lock(registry.lock);
    return get(registry.entries.at(label));
  }

  test::TempHome tree;
  test::FakeWindowShell shell;
  InstalledHost installed = std::make_shared<InstalledHostCell>();
  std::optional<Hosts> hosts;
};

TEST_F(HostsRegistry, AStartShowsTheStatusPageAndPushesAStartingStatus) {
  shell.set_url("main", kHostPage);
  start_host(*hosts, "main", "/work/site", false);
  EXPECT_EQ(shell.texts("navigate", "main"), std::vector<std::string>{platform::kStatusPageUrl});
  auto evals = shell.texts("eval", "main");
  ASSERT_EQ(evals.size(), 1u);
  EXPECT_EQ(evals[0],
            "window.corvantelStatus && window.corvantelStatus({\"folder\":\"/work/site\",\"name\":\"site\","
            "\"phase\":\"starting\",\"message\":\"Starting Corvantel\u2026\",\"readyAt\":null,\"version\":null})");
  EXPECT_EQ(host_address(*hosts, "main", kHostPage), std::unexpected(std::string(kNotReady)));

  shell.clear_requests();
  start_host(*hosts, "main", "/work/site", false);
  EXPECT_TRUE(shell.texts("navigate", "main").empty()) << "the status page is not reloaded";
}

TEST_F(HostsRegistry, UserAndAutomaticRestartsTreatTheLastPageAndAttemptsDifferently) {
  struct Case {
    const char* name;
    bool restart;
    const char* folder;
    bool keeps_last_page;
    bool stays_on_host_page;
  };
  const std::vector<Case> cases = {
      {"user restart, same folder", false, "/work/site", false, false},
      {"automatic restart, same folder with a trailing separator", true, "/work/site/", true, true},
      // The other folder's start forgets the old page first, so the window no longer counts as
      // showing a host page and goes to the status page.
      {"automatic restart, other folder", true, "/work/other", false, false},
  };
  for (const auto& c : cases) {
    start_host(*hosts, "main", "/work/site", false);
    announce("main", kHostPage);
    edit("main", [](Host& h) {
      h.attempts = 4;
      h.announce_folder.reset();
    });
    shell.set_url("main", kHostPage);
    shell.clear_requests();

    start_host(*hosts, "main", c.folder, c.restart);
    EXPECT_EQ(read("main", [](Host& h) { return h.last_page.has_value(); }), c.keeps_last_page) << c.name;
    EXPECT_EQ(read("main", [](Host& h) { return h.attempts; }), c.keeps_last_page ? 4u : 0u) << c.name;
    EXPECT_EQ(read("main", [](Host& h) { return h.announce_folder.has_value(); }), !c.keeps_last_page) << c.name;
    EXPECT_FALSE(read("main", [](Host& h) { return h.page.has_value(); })) << c.name;
    EXPECT_EQ(shell.texts("navigate", "main").empty(), c.stays_on_host_page) << c.name;
  }
}

TEST_F(HostsRegistry, EveryStartTakesANewGeneration) {
  start_host(*hosts, "main", "/work/a", false);
  auto first = read("main", [](Host& h) { return h.generation; });
  start_host(*hosts, "main", "/work/a", false);
  EXPECT_GT(read("main", [](Host& h) { return h.generation; }), first);
  restart_host(*hosts, "nobody");
  EXPECT_FALSE(host_folder(*hosts, "nobody"));
}

TEST_F(HostsRegistry, OriginsOfCurrentAndLastPagesCountAsHostOrigins) {
  EXPECT_FALSE(is_host_origin(*hosts, kHostPage)) << "no host has a page yet";
  start_host(*hosts, "main", "/work/site", false);
  announce("main", kHostPage);
  edit("main", [](Host& h) { h.page.reset(); });  // the service stopped; last_page stays
  EXPECT_TRUE(is_host_origin(*hosts, "http://127.0.0.1:8123/other"));
  EXPECT_FALSE(is_host_origin(*hosts, "http://127.0.0.1:9999/"));

  shell.set_url("main", "http://127.0.0.1:8123/app");
  EXPECT_TRUE(shows_host_page(*hosts, "main"));
  shell.set_url("main", platform::kStatusPageUrl);
  EXPECT_FALSE(shows_host_page(*hosts, "main"));
  EXPECT_FALSE(shows_host_page(*hosts, "quick")) << "no such window";
}

TEST_F(HostsRegistry, HostAddressAnswersOwnHostOrTheHostWhoseOriginTheCallerShows) {
  start_host(*hosts, "main", "/work/site", false);
  announce("main", kHostPage);
  EXPECT_EQ(host_address(*hosts, "main", "corvantel-shell://localhost/index.html"), kHostPage);
  EXPECT_EQ(host_address(*hosts, "quick", "http://127.0.0.1:8123/quick"), kHostPage);
  EXPECT_EQ(host_address(*hosts, "quick", "http://127.0.0.1:9/"), std::unexpected(std::string(kNotReady)));
}

TEST_F(HostsRegistry, ListHostsSortsByDisplayNameAndNeverReportsNegativeCounts) {
  start_host(*hosts, "a", "/x/\xC3\x89toile", false);  // "Étoile" sorts as "étoile"
  start_host(*hosts, "b", "/y/zeta", false);
  start_host(*hosts, "c", "/z/Alpha", false);
  edit("b", [](Host& h) { h.pending = -3; });
  edit("c", [](Host& h) { h.pending = 2; });
  auto list = list_hosts(*hosts);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].label, "c");
  EXPECT_EQ(list[1].label, "b");
  EXPECT_EQ(list[2].label, "a");
  EXPECT_EQ(list[1].pending, 0);
  EXPECT_EQ(list[0].pending, 2);
}

TEST_F(HostsRegistry, TakeInstalledFolderOnlyWhenAttachedOnceAndNeverHome) {
  tree.apply();
  start_host(*hosts, "main", "/work/site", false);
  EXPECT_FALSE(take_installed_folder(*hosts, "main")) << "decision not known yet";
  installed->set(std::uint16_t{4099});
  EXPECT_EQ(take_installed_folder(*hosts, "main"), std::filesystem::path("/work/site"));
  EXPECT_FALSE(take_installed_folder(*hosts, "main")) << "told once";
  EXPECT_EQ(installed_host_label(*hosts), "this computer's host");

  start_host(*hosts, "main", tree.home().string() + "/", false);
  EXPECT_FALSE(take_installed_folder(*hosts, "main")) << "never the home folder";
}

TEST_F(HostsRegistry, ShutdownSavesOpenFoldersOnceAndEmptiesTheRegistry) {
  start_host(*hosts, "b", "/work/beta", false);
  start_host(*hosts, "a", "/work/alpha", false);
  int recorder_stops = 0;
  // The hook is fixed at construction; rebuild with one that counts.
  HostServices services;
  services.shell = &shell;
  services.config_folder = [this] { return std::optional(tree.config_home()); };
  services.login_path = std::make_shared<LoginPathCell>();
  services.stop_meeting_recorder = [&] { ++recorder_stops; };
  Hosts counted(services, installed, true);
  start_host(counted, "b", "/work/beta", false);
  start_host(counted, "a", "/work/alpha", false);

  shutdown_hosts(counted);
  EXPECT_EQ(test::read_file(tree.config_home() / kOpenFoldersFileName), "/work/alpha\n/work/beta");
  EXPECT_TRUE(list_hosts(counted).empty());
  EXPECT_EQ(recorder_stops, 1);

  test::write_file(tree.config_home() / kOpenFoldersFileName, "untouched");
  shutdown_hosts(counted);
  EXPECT_EQ(test::read_file(tree.config_home() / kOpenFoldersFileName), "untouched") << "the second call does nothing";
  EXPECT_EQ(recorder_stops, 1);

  Hosts empty(services, installed, true);
  shutdown_hosts(empty);
  EXPECT_EQ(test::read_file(tree.config_home() / kOpenFoldersFileName), "") << "no host, empty list";
}

TEST(SendHostAddress, FollowsOnlyTheSameOrigin) {
  test::FakeWindowShell shell;
  shell.add_window("quick", "http://127.0.0.1:1/");
  std::mutex lock;
  std::optional<std::string> remembered;
  EXPECT_FALSE(send_host_address(lock, remembered, shell, "quick", "http://127.0.0.1:1/", "x")) << "nothing remembered";
  remembered = "http://127.0.0.1:1/";
  EXPECT_TRUE(send_host_address(lock, remembered, shell, "quick", "http://127.0.0.1:1/", "x"));
  EXPECT_TRUE(shell.texts("eval", "quick").empty()) << "the same address needs nothing";
  EXPECT_TRUE(send_host_address(lock, remembered, shell, "quick", "http://127.0.0.1:1/b", "http://127.0.0.1:1/b"));
  EXPECT_EQ(shell.texts("eval", "quick").size(), 1u);
  EXPECT_EQ(remembered, "http://127.0.0.1:1/b");
  EXPECT_FALSE(send_host_address(lock, remembered, shell, "quick", "http://127.0.0.1:2/", "x")) << "other origin";
}

}  // namespace
}  // namespace corvantel::hosts
