#include "hosts/page_alive.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "hosts/hosts.hpp"
#include "platform/web_context.hpp"
#include "support/fake_window_shell.hpp"
#include "support/temp_home.hpp"

namespace corvantel::hosts {
namespace {

using namespace std::chrono_literals;

TEST(PageAliveRecords, BeatsStampsAndForgettingFollowTheVisiblePeriod) {
  // Each step: "visible", "hidden", "stamp" or "forget"; then what the record must look like.
  struct Step {
    const char* action;
    bool exists;
    bool hidden;
    bool period_restarted;  // visible_since moved to this step's time
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a stamp makes no record", {{"stamp", false, false, false}}},
      {"the first beat makes the record", {{"visible", true, false, true}}},
      {"a hidden first beat", {{"hidden", true, true, true}}},
      {"visible beats keep the period", {{"visible", true, false, true}, {"visible", true, false, false}}},
      {"the first visible beat after a hidden one restarts it",
       {{"visible", true, false, true}, {"hidden", true, true, false}, {"visible", true, false, true}}},
      {"a stamp restarts it and clears hidden",
       {{"visible", true, false, true}, {"hidden", true, true, false}, {"stamp", true, false, true}}},
      {"forgetting removes the record, a stamp does not bring it back",
       {{"visible", true, false, true}, {"forget", false, false, false}, {"stamp", false, false, false}}},
  };
  for (const auto& c : cases) {
    PageAlive alive;
    std::optional<PageBeat> before;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const auto& step = c.steps[i];
      SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(i + 1) + " (" + step.action + ")");
      std::this_thread::sleep_for(2ms);  // so every step has a time of its own
      const auto at = PageClock::now();
      std::string action = step.action;
      if (action == "visible") page_alive(alive, "main", true);
      if (action == "hidden") page_alive(alive, "main", false);
      if (action == "stamp") on_page_load(alive, "main");
      if (action == "forget") forget_page_alive(alive, "main");
      ASSERT_EQ(alive.beats.contains("main"), step.exists);
      if (!step.exists) continue;
      const auto& now = alive.beats.at("main");
      EXPECT_EQ(now.hidden, step.hidden);
      if (step.period_restarted) {
        EXPECT_GE(now.visible_since, at);
      } else {
        ASSERT_TRUE(before);
        EXPECT_EQ(now.visible_since, before->visible_since);
      }
      if (action == "visible" || action == "hidden") {
        ASSERT_TRUE(now.last_beat);
        EXPECT_GE(*now.last_beat, at);
      } else if (before) {
        EXPECT_EQ(now.last_beat, before->last_beat) << "only a beat sets the time of the last beat";
      }
      before = now;
    }
  }
}

TEST(PageAliveScript, BeatsOnlyFromTheTopFrameThroughAnAnimationFrame) {
  auto script = heartbeat_script();
  EXPECT_NE(script.find("window.top !== window"), std::string::npos);
  EXPECT_NE(script.find("invoke('page_alive', { visible: visible })"), std::string::npos);
  EXPECT_NE(script.find("requestAnimationFrame(function () { send(true); })"), std::string::npos);
  EXPECT_NE(script.find("setInterval(beat, 5000)"), std::string::npos);
  EXPECT_NE(heartbeat_script(250ms).find("setInterval(beat, 250)"), std::string::npos);
}

class PageWatchdogScan : public testing::Test {
 protected:
  PageWatchdogScan() {
    shell.add_window("main", "http://127.0.0.1:41234/app");
    services.shell = &shell;
    services.reload_address = [](const std::string& label) { return std::optional<std::string>("reload:" + label); };
    services.log_folder = [this] { return std::optional(tree.root() / "logs"); };
    std::filesystem::create_directories(tree.root() / "logs");
  }

  // A record whose latest beat and visible period started that long ago.
  void record(const std::string& label, std::chrono::milliseconds beat_age, std::chrono::milliseconds since_age,
              bool hidden = false) {
    const auto now = PageClock::now();
    alive.beats[label] = PageBeat{now - since_age, now - beat_age, hidden};
  }

  // Runs one scan; the line it printed.
  std::string scan() {
    testing::internal::CaptureStderr();
    scan_pages(alive, services, timings);
    return testing::internal::GetCapturedStderr();
  }

  test::TempHome tree;
  test::FakeWindowShell shell;
  PageAlive alive;
  PageWatchdogServices services;
  PageWatchdogTimings timings;
};

TEST_F(PageWatchdogScan, ReloadsOnlyAShownPageSilentForTwentySeconds) {
  struct Case {
    const char* name;
    std::chrono::milliseconds beat_age, since_age;
    bool hidden = false;
    std::optional<bool> visible = true, minimized = false;
    bool reloaded = false;
  };
  const Case cases[] = {
      {"silent for 21 s", 21s, 30s, false, true, false, true},
      {"beat 5 s ago", 5s, 30s},
      {"silent for 19 s", 19s, 19s},
      {"stamped 3 s ago (load or focus)", 40s, 3s},
      {"the latest beat said hidden", 40s, 40s, true},
      {"window minimized", 40s, 40s, false, true, true},
      {"window not shown", 40s, 40s, false, false, false},
      {"cannot tell whether shown", 40s, 40s, false, std::nullopt, false},
      {"cannot tell whether minimized", 40s, 40s, false, true, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shell.clear_requests();
    shell.set_window_state("main", c.visible, c.minimized);
    record("main", c.beat_age, c.since_age, c.hidden);
    const auto before = alive.beats.at("main");
    auto printed = scan();
    if (c.reloaded) {
      EXPECT_EQ(printed, "Window main: its page stopped drawing for 20 s; reloading it\n");
      EXPECT_EQ(shell.texts("navigate", "main"), std::vector<std::string>{"reload:main"});
      const auto& after = alive.beats.at("main");
      EXPECT_GT(after.visible_since, PageClock::now() - 1s) << "a reload gives the page a fresh 20 s";
      EXPECT_FALSE(after.hidden);
      EXPECT_EQ(scan(), "") << "not reloaded again at the next scan";
    } else {
      EXPECT_EQ(printed, "");
      EXPECT_TRUE(shell.texts("navigate", "main").empty());
      EXPECT_EQ(alive.beats.at("main"), before) << "a skipped record is left as it was";
    }
  }
}

TEST_F(PageWatchdogScan, ARecordWhoseWindowIsGoneIsForgottenWithoutAReload) {
  record("main", 40s, 40s);
  record("gone", 40s, 40s);
  record("also-gone", 1s, 1s);
  auto printed = scan();
  EXPECT_EQ(printed, "Window main: its page stopped drawing for 20 s; reloading it\n");
  EXPECT_EQ(alive.beats.size(), 1u);
  EXPECT_TRUE(alive.beats.contains("main"));
  EXPECT_TRUE(shell.texts("navigate", "gone").empty());
}

TEST_F(PageWatchdogScan, TheLineGoesToTheMainHostsLogCreatedOwnerOnly) {
  shell.add_window("quick", "http://127.0.0.1:41234/quick");
  record("quick", 40s, 40s);
  scan();
  record("quick", 40s, 40s);
  scan();
  auto log = tree.root() / "logs/main.log";
  EXPECT_EQ(test::read_file(log),
            "Window quick: its page stopped drawing for 20 s; reloading it\n"
            "Window quick: its page stopped drawing for 20 s; reloading it\n");
  struct stat info{};
  ASSERT_EQ(::stat(log.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A log that cannot be written costs only the log line: the page is still reloaded.
  services.log_folder = [this] { return std::optional(tree.root() / "missing/logs"); };
  shell.clear_requests();
  record("quick", 40s, 40s);
  EXPECT_FALSE(scan().empty());
  EXPECT_EQ(shell.texts("navigate", "quick"), std::vector<std::string>{"reload:quick"});
}

TEST_F(PageWatchdogScan, WithoutAnAddressNothingIsLoaded) {
  services.reload_address = [](const std::string&) { return std::optional<std::string>(); };
  record("main", 40s, 40s);
  EXPECT_FALSE(scan().empty());
  EXPECT_TRUE(shell.texts("navigate", "main").empty());
}

TEST(PageWatchdogAddress, HostPageElseStatusPageElseTheWebviewsOwnAddress) {
  test::FakeWindowShell shell;
  shell.add_window("main", "http://127.0.0.1:41234/old");
  shell.add_window("plain", "https://example.com/page");
  HostServices services;
  services.shell = &shell;
  services.login_path = std::make_shared<LoginPathCell>();
  Hosts hosts(services, std::make_shared<InstalledHostCell>(), true);
  {
    auto& registry = *hosts.registry();
    std::lock_guard lock(registry.lock);
    registry.entries["main"].folder = "/work/site";
  }
  EXPECT_EQ(choose_reload_address(&hosts, shell, "main"), platform::kStatusPageUrl) << "no page address yet";
  {
    auto& registry = *hosts.registry();
    std::lock_guard lock(registry.lock);
    registry.entries["main"].page = "http://127.0.0.1:41234/?token=t";
  }
  EXPECT_EQ(choose_reload_address(&hosts, shell, "main"), "http://127.0.0.1:41234/?token=t");
  EXPECT_EQ(choose_reload_address(&hosts, shell, "plain"), "https://example.com/page");
  EXPECT_EQ(choose_reload_address(nullptr, shell, "plain"), "https://example.com/page");
  EXPECT_EQ(choose_reload_address(&hosts, shell, "nothing"), std::nullopt);
}

}  // namespace
}  // namespace corvantel::hosts
