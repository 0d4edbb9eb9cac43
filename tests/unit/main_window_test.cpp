// The main window's pure parts: the first-run test.

#include "core/main_window.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/process.hpp"
#include "support/recording_window_shell.hpp"
#include "support/temp_home.hpp"

namespace corvantel {
namespace {

namespace fs = std::filesystem;

TEST(MainWindow, FirstRunDependsOnlyOnTheProductFolders) {
  struct Case {
    const char* name;
    std::vector<std::string> config_entries;  // files created in the product config folder
    std::vector<std::string> data_entries;    // files created in the product data folder
    bool first_run;
  };
  const Case cases[] = {
      {"fresh account", {}, {}, true},
      {"data holds only what the shell itself writes", {}, {"login-path", "app/address.json"}, true},
      {"another data entry", {}, {"login-path", "sessions/x"}, false},
      {"any config entry", {"settings.toml"}, {}, false},
      {"a hidden config entry counts", {".keep"}, {}, false},
  };
  for (const auto& c : cases) {
    test::TempHome home;
    home.apply();
    for (const auto& entry : c.config_entries) test::write_file(home.config_home() / "corvantel" / entry, "x");
    for (const auto& entry : c.data_entries) test::write_file(home.data_home() / "corvantel" / entry, "x");
    EXPECT_EQ(is_first_run(product_folders()), c.first_run) << c.name;
  }
}

TEST(MainWindow, FirstRunIsFalseWhenAFolderCannotBeNamedOrListed) {
  test::TempHome home;
  home.apply();
  test::write_file(home.config_home() / "corvantel", "a file where the folder should be");
  EXPECT_FALSE(is_first_run(product_folders())) << "a folder that cannot be listed";

  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  EXPECT_FALSE(product_folders().config.has_value());
  EXPECT_FALSE(is_first_run(product_folders())) << "no home and no XDG_CONFIG_HOME";
}

TEST(MainWindow, ProductFoldersFollowTheEnvironment) {
  test::TempHome home;
  home.apply();
  struct Case {
    const char* name;
    const char* xdg_config;
    const char* xdg_data;
    std::string config;
    std::string data;
  };
  const std::string h = home.home().string();
  const Case cases[] = {
      {"set", "/c", "/d", "/c/corvantel", "/d/corvantel"},
      {"unset", nullptr, nullptr, h + "/.config/corvantel", h + "/.local/share/corvantel"},
      {"blank", "  ", "", h + "/.config/corvantel", h + "/.local/share/corvantel"},
  };
  for (const auto& c : cases) {
    c.xdg_config ? ::setenv("XDG_CONFIG_HOME", c.xdg_config, 1) : ::unsetenv("XDG_CONFIG_HOME");
    c.xdg_data ? ::setenv("XDG_DATA_HOME", c.xdg_data, 1) : ::unsetenv("XDG_DATA_HOME");
    auto folders = product_folders();
    EXPECT_EQ(folders.config, fs::path(c.config)) << c.name;
    EXPECT_EQ(folders.data, fs::path(c.data)) << c.name;
  }
}

}  // namespace
}  // namespace corvantel

// ---- The main window against a recording window shell.

namespace corvantel {
namespace {

using namespace std::chrono_literals;
using platform::LoadEvent;

class MainWindowBuild : public testing::Test {
 protected:
  void SetUp() override {
    home.apply();
    built_services = make_services();
  }

  // One record for the whole test, as the shell keeps one: its page-event queue is shared.
  const MainWindowServices& services() const { return built_services; }

  MainWindowServices make_services() {
    MainWindowServices s;
    s.shell = &shell;
    s.shell_record = [this] { return &record; };
    s.at_login = &at_login;
    s.first_run_window = &first_run;
    s.theme_setting = [this] { return theme; };
    s.language_choice = [] { return LanguageChoice::Ko; };
    s.heartbeat_script = "heartbeat();";
    s.on_page_load = [this](const std::string& label, LoadEvent, const std::string&) { log("load " + label); };
    s.start_host = [this](const std::string& label, const std::string& folder) { log("host " + label + " " + folder); };
    s.save_open_folders = [this] { log("save open folders"); };
    s.refresh_tray = [this] { log("refresh tray"); };
    s.send_page_event = [this](const std::string& label, std::string_view event, const std::string& detail) {
      log("event " + label + " " + std::string(event) + " " + detail);
    };
    s.show_window = [this](const std::string& label) { log("show window " + label); };
    return s;
  }
  void log(std::string line) {
    std::lock_guard l(m);
    lines.push_back(std::move(line));
  }
  std::vector<std::string> logged() {
    std::lock_guard l(m);
    return lines;
  }

  test::TempHome home;
  test::RecordingWindowShell shell;
  Shell record{"", Theme::Dark, LanguageChoice::Ko, false};
  MainWindowServices built_services;
  std::atomic<bool> at_login{false};
  std::atomic<bool> first_run{false};
  Theme theme = Theme::Dark;
  std::mutex m;
  std::vector<std::string> lines;
};

TEST_F(MainWindowBuild, BuildsTheWindowHiddenOnTheStatusPageThenShowsItAndStartsItsHost) {
  struct Case {
    const char* name;
    bool make_config_entry;
    int width, height;
    bool centred;
  };
  const Case cases[] = {{"first run", false, 1100, 700, true}, {"later run", true, 1200, 800, false}};
  for (const auto& c : cases) {
    if (c.make_config_entry) test::write_file(home.config_home() / "corvantel/settings", "x");
    shell.remove_window("main");
    shell.clear_calls();
    lines.clear();
    first_run = !c.make_config_entry;  // the opposite of what the build must store

    ASSERT_TRUE(create_main_window(services(), "/work/proj")) << c.name;
    const auto spec = shell.built().back();
    EXPECT_EQ(spec.label, "main") << c.name;
    EXPECT_EQ(spec.title, "Corvantel") << c.name;
    EXPECT_EQ(spec.url, "corvantel-shell://localhost/index.html") << c.name;
    EXPECT_EQ(std::pair(spec.width, spec.height), std::pair(c.width, c.height)) << c.name;
    EXPECT_EQ(std::pair(spec.min_width, spec.min_height), std::pair(820, 520)) << c.name;
    EXPECT_EQ(spec.center, c.centred) << c.name;
    EXPECT_FALSE(spec.visible) << c.name << ": shown only after the background is set";
    EXPECT_EQ(spec.theme, platform::WindowTheme::Dark) << c.name;
    ASSERT_EQ(spec.init_scripts.size(), 2u) << c.name;
    EXPECT_EQ(spec.init_scripts[0], language_init_script(LanguageChoice::Ko, current_language())) << c.name;
    EXPECT_EQ(spec.init_scripts[1], "heartbeat();") << c.name;
    EXPECT_EQ(first_run.load(), !c.make_config_entry) << c.name;

    EXPECT_EQ(shell.calls(), (std::vector<std::string>{"create main", "background main #0A0A0A", "show main", "focus main"}))
        << c.name;
    EXPECT_EQ(logged(), (std::vector<std::string>{"host main /work/proj", "save open folders", "refresh tray"})) << c.name;

    // The page-load handler reaches the host supervision's handler.
    spec.on_load("main", LoadEvent::Finished, spec.url);
    EXPECT_EQ(logged().back(), "load main") << c.name;
  }
}

TEST_F(MainWindowBuild, AnExistingMainWindowIsLeftAloneAndAFailedBuildIsSilent) {
  ASSERT_TRUE(create_main_window(services(), "/a"));
  shell.clear_calls();
  lines.clear();
  EXPECT_FALSE(create_main_window(services(), "/b"));
  EXPECT_TRUE(shell.calls().empty());
  EXPECT_TRUE(logged().empty());

  shell.remove_window("main");
  shell.set_builds_fail(true);
  EXPECT_TRUE(create_main_window(services(), "/c")) << "a failed build still answers true";
  EXPECT_TRUE(shell.calls().empty());
  EXPECT_TRUE(logged().empty()) << "no host for a window that was not built";
}

TEST_F(MainWindowBuild, TheBuildRunsUnderTheMainWindowLockWithTheFirstRunAlreadyStored) {
  struct Seen {
    bool lock_held = false;
    bool first_run = false;
  };
  std::optional<Seen> seen;
  shell.set_while_building([&](const platform::WindowSpec&) {
    const bool free = record.main_window_lock().try_lock();
    if (free) record.main_window_lock().unlock();
    seen = Seen{!free, first_run.load()};
  });
  first_run = false;  // a fresh account: this build is a first run
  ASSERT_TRUE(create_main_window(services(), "/a"));
  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->lock_held);
  EXPECT_TRUE(seen->first_run) << "stored before the window is built";
  EXPECT_TRUE(record.main_window_lock().try_lock()) << "released once the window is built";
  record.main_window_lock().unlock();

  // A build that fails still stored its first-run test, and released the lock.
  shell.remove_window("main");
  shell.set_builds_fail(true);
  test::write_file(home.config_home() / "corvantel/settings", "x");
  EXPECT_TRUE(create_main_window(services(), "/b"));
  EXPECT_FALSE(first_run.load());
  EXPECT_TRUE(record.main_window_lock().try_lock());
  record.main_window_lock().unlock();
}

TEST_F(MainWindowBuild, AtLoginKeepsOnlyTheFirstWindowHidden) {
  at_login = true;
  ASSERT_TRUE(create_main_window(services(), "/a"));
  EXPECT_TRUE(shell.calls_starting("show").empty());
  EXPECT_TRUE(shell.calls_starting("focus").empty());
  EXPECT_EQ(logged().front(), "host main /a") << "the host starts even when the window stays hidden";
  EXPECT_FALSE(at_login.load());

  shell.remove_window("main");
  ASSERT_TRUE(create_main_window(services(), "/a"));
  EXPECT_EQ(shell.calls_starting("show"), std::vector<std::string>{"show main"});
}

TEST_F(MainWindowBuild, ConcurrentCallersSeeOneWindowAndOneHostStart) {
  shell.set_build_delay(20ms);
  std::atomic<int> created{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&, i] { created += create_main_window(services(), "/f" + std::to_string(i)) ? 1 : 0; });
  for (auto& t : threads) t.join();
  EXPECT_EQ(created.load(), 1);
  EXPECT_EQ(shell.built().size(), 1u);
  int hosts = 0;
  for (const auto& line : logged()) hosts += line.starts_with("host ") ? 1 : 0;
  EXPECT_EQ(hosts, 1);
}

TEST_F(MainWindowBuild, EventsForAPageThatIsStillLoadingWaitForTheLoadToFinish) {
  ASSERT_TRUE(create_main_window(services(), "/a"));
  const auto spec = shell.built().back();
  lines.clear();

  send_main_page_event_and_focus(services(), "corvantel:open-folder", "\"/b\"");
  EXPECT_TRUE(logged().empty()) << "the status page has not loaded yet";
  EXPECT_EQ(shell.calls_starting("focus").back(), "focus main");
  spec.on_load("main", LoadEvent::Started, spec.url);
  spec.on_load("main", LoadEvent::Finished, spec.url);
  EXPECT_EQ(logged(), (std::vector<std::string>{"load main", "load main", "event main corvantel:open-folder \"/b\""}));

  lines.clear();
  send_main_page_event_and_focus(services(), "corvantel:open-folder", "\"/c\"");
  EXPECT_EQ(logged(), std::vector<std::string>{"event main corvantel:open-folder \"/c\""}) << "a loaded page hears at once";

  // The host's page replaces the status page: events wait for it too.
  lines.clear();
  spec.on_load("main", LoadEvent::Started, "http://127.0.0.1:4000/");
  send_main_page_event_and_focus(services(), "corvantel:open-folder", "\"/d\"");
  EXPECT_EQ(logged(), std::vector<std::string>{"load main"});
  spec.on_load("main", LoadEvent::Finished, "http://127.0.0.1:4000/");
  EXPECT_EQ(logged().back(), "event main corvantel:open-folder \"/d\"");

  // What waited for a window that was closed does not reach the next one.
  spec.on_load("main", LoadEvent::Started, spec.url);
  send_main_page_event_and_focus(services(), "corvantel:open-folder", "\"/lost\"");
  shell.remove_window("main");
  ASSERT_TRUE(create_main_window(services(), "/e"));
  lines.clear();
  shell.built().back().on_load("main", LoadEvent::Finished, spec.url);
  EXPECT_EQ(logged(), std::vector<std::string>{"load main"});
}

TEST_F(MainWindowBuild, BackgroundFollowsTheThemeAndForSystemWhatTheWindowShows) {
  ASSERT_TRUE(create_main_window(services(), "/a"));
  struct Case {
    const char* name;
    Theme theme;
    std::optional<platform::ColorScheme> shown;
    const char* colour;
  };
  const Case cases[] = {
      {"light", Theme::Light, platform::ColorScheme::Dark, "#FFFFFF"},
      {"dark", Theme::Dark, platform::ColorScheme::Light, "#0A0A0A"},
      {"system on a dark desktop", Theme::System, platform::ColorScheme::Dark, "#0A0A0A"},
      {"system on a light desktop", Theme::System, platform::ColorScheme::Light, "#FFFFFF"},
      {"system when the window cannot tell", Theme::System, std::nullopt, "#FFFFFF"},
  };
  for (const auto& c : cases) {
    shell.clear_calls();
    shell.set_reported_scheme(c.shown);
    set_window_background(shell, c.theme, "main");
    EXPECT_EQ(shell.calls(), std::vector<std::string>{std::string("background main ") + c.colour}) << c.name;
  }
  shell.clear_calls();
  set_window_background(shell, Theme::Dark, "quick");
  EXPECT_TRUE(shell.calls().empty()) << "a missing window is left alone";
}

TEST_F(MainWindowBuild, OpenMainWindowShowsAnExistingWindowOrBuildsOneOnTheHomeFolder) {
  open_main_window(services());
  ASSERT_TRUE(test::wait_until([&] { return !logged().empty(); }, 5s));
  EXPECT_EQ(logged().front(), "host main " + home.home().string());

  lines.clear();
  open_main_window(services());
  EXPECT_EQ(logged(), std::vector<std::string>{"show window main"});
  EXPECT_EQ(shell.built().size(), 1u);

  lines.clear();
  main_window_thread(services());
  EXPECT_EQ(logged(), std::vector<std::string>{"show window main"}) << "the thread shows a window it finds";
}

TEST(MainWindow, HomeFolderFallsBackToTheUserDatabase) {
  test::TempHome home;
  home.apply();
  EXPECT_EQ(user_home_folder(), home.home().string());
  ::setenv("HOME", "", 1);
  EXPECT_FALSE(user_home_folder().empty()) << "the user database names a home folder";
}

TEST(MainWindow, LanguageScriptHasTheExactText) {
  EXPECT_EQ(language_init_script(LanguageChoice::System, Language::Ja),
            "(() => { try { localStorage.setItem('corvantel.language', "
            "sessionStorage.getItem('corvantel.languageNow') ?? 'system'); } catch {} const mark = () => { const root "
            "= document.documentElement; if (!root) return; let lang = 'ja'; try { const choice = "
            "localStorage.getItem('corvantel.language'); const known = ['en', 'ko', 'ja', 'zh', 'es']; if "
            "(known.includes(choice)) lang = choice; else if (choice === 'system') { const base = "
            "(navigator.languages[0] ?? '').toLowerCase().split(/[-_]/)[0]; lang = known.includes(base) ? base : "
            "'en'; } } catch {} root.lang = lang;  }; mark(); document.addEventListener('DOMContentLoaded', mark); "
            "})();");
  EXPECT_NE(language_init_script(LanguageChoice::Es, Language::En).find("?? 'es'); } catch {}"), std::string::npos);
}

}  // namespace
}  // namespace corvantel
