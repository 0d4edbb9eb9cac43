// Switching the appearance and the language across every window, against a recording shell.

#include "core/appearance.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "desktop/recent.hpp"
#include "platform/paths.hpp"
#include "support/recording_window_shell.hpp"
#include "support/temp_home.hpp"

namespace corvantel {
namespace {

class Switching : public testing::Test {
 protected:
  void SetUp() override {
    home.apply();
    for (const char* label : {"main", "quick"}) {
      platform::WindowSpec spec;
      spec.label = label;
      shell.create_window(spec);
    }
    shell.clear_calls();
    services.shell = &shell;
    services.store_theme = [this](Theme t) { theme = t; log("store theme " + std::string(theme_name(t))); };
    services.theme_setting = [this] { return theme; };
    services.store_language_choice = [this](LanguageChoice c) { choice = c; log("store language"); };
    services.language_choice = [this] { return choice; };
    services.save_setting = [this](std::string_view key, const std::string& value) {
      log("save " + std::string(key) + " " + value);
    };
    services.refresh_tray = [this] { log("refresh tray in " + std::string(language_code(current_language()))); };
    services.copy_menu_keys = [] { return std::map<std::string, std::optional<std::string>>{{"cmd:/fork", "Ctrl+K"}}; };
    services.recent_folders = [] { return desktop::recent_folders(); };
    services.updater_gate = true;
    services.install_menu_bar = [this](const MenuBarInputs& inputs) {
      menus.push_back(inputs);
      log("menu in " + std::string(language_code(current_language())));
      return install_succeeds;
    };
  }
  void log(std::string line) {
    std::lock_guard l(m);
    lines.push_back(std::move(line));
  }

  test::TempHome home;
  test::RecordingWindowShell shell;
  AppearanceServices services;
  Theme theme = Theme::System;
  LanguageChoice choice = LanguageChoice::System;
  bool install_succeeds = true;
  std::vector<MenuBarInputs> menus;
  std::mutex m;
  std::vector<std::string> lines;
};

TEST_F(Switching, AppearanceReachesEveryWindowAndPageThenIsSavedAndShownInTheMenu) {
  struct Case {
    Theme theme;
    std::optional<platform::ColorScheme> desktop;
    const char* window_theme;
    const char* colour;
  };
  const Case cases[] = {
      {Theme::Dark, platform::ColorScheme::Light, "dark", "#0A0A0A"},
      {Theme::Light, platform::ColorScheme::Dark, "light", "#FFFFFF"},
      {Theme::System, platform::ColorScheme::Dark, "system", "#0A0A0A"},
      {Theme::System, std::nullopt, "system", "#FFFFFF"},
  };
  for (const auto& c : cases) {
    const std::string name(theme_name(c.theme));
    shell.clear_calls();
    lines.clear();
    menus.clear();
    shell.set_reported_scheme(c.desktop);
    apply_appearance(services, c.theme);

    std::vector<std::string> expected;
    for (const std::string label : {"main", "quick"}) {
      expected.push_back("theme " + label + " " + c.window_theme);
      expected.push_back("background " + label + " " + c.colour);
      expected.push_back("eval " + label + " window.dispatchEvent(new CustomEvent('corvantel:appearance', { detail: '" +
                         name + "' }))");
    }
    EXPECT_EQ(shell.calls(), expected) << name;
    EXPECT_EQ(lines, (std::vector<std::string>{"store theme " + name, "save theme \"" + name + "\"", "menu in en"})) << name;
    ASSERT_EQ(menus.size(), 1u) << name;
    EXPECT_EQ(menus[0].theme, c.theme) << name << ": the menu shows the new choice";
  }
}

TEST_F(Switching, LanguageIsStoredSavedAndRebuiltBeforeEveryPageReloads) {
  apply_language(services, LanguageChoice::Ko);
  const std::string now(language_code(resolve_language(LanguageChoice::Ko, system_languages())));
  EXPECT_EQ(current_language(), resolve_language(LanguageChoice::Ko, system_languages()));
  EXPECT_EQ(lines, (std::vector<std::string>{"store language", "save language \"ko\"", "menu in " + now,
                                             "refresh tray in " + now}));
  const std::string reload =
      "try { sessionStorage.setItem('corvantel.languageNow', 'ko'); localStorage.setItem('corvantel.language', 'ko'); "
      "} catch {} window.location.reload();";
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"eval main " + reload, "eval quick " + reload}));
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].language, LanguageChoice::Ko);
  exchange_language(Language::En);
}

TEST_F(Switching, MenuBarIsBuiltFromTheRecentFoldersKeysAndChoices) {
  const auto folder = home.root() / "proj";
  std::filesystem::create_directories(folder);
  test::write_file(*platform::app_config_dir() / "recent-folders", folder.string() + "\n/does/not/exist");
  theme = Theme::Dark;
  choice = LanguageChoice::Es;
  install_succeeds = false;  // a failed build or install is dropped without a word

  rebuild_menu_bar(services);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].recent_folders, std::vector<std::string>{folder.string()});
  EXPECT_TRUE(menus[0].updater_gate);
  EXPECT_EQ(menus[0].theme, Theme::Dark);
  EXPECT_EQ(menus[0].language, LanguageChoice::Es);
  EXPECT_EQ(menus[0].session_word, "Session");
  EXPECT_EQ(menus[0].menu_keys.at("cmd:/fork"), "Ctrl+K");
}

TEST_F(Switching, DesktopChangesRepaintOnlyWindowsThatFollowTheDesktop) {
  shell.set_reported_scheme(platform::ColorScheme::Dark);
  theme = Theme::Light;
  follow_desktop_appearance(services);
  EXPECT_TRUE(shell.calls().empty());
  theme = Theme::System;
  follow_desktop_appearance(services);
  EXPECT_EQ(shell.calls(), (std::vector<std::string>{"background main #0A0A0A", "background quick #0A0A0A"}));
}

}  // namespace
}  // namespace corvantel
