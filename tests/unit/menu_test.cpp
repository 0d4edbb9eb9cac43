#include "desktop/menu.hpp"

#include <gtest/gtest.h>

namespace corvantel::desktop {
namespace {

using platform::Menu;
using platform::MenuItem;

const MenuItem* find(const Menu& menu, const std::string& id) {
  for (const auto& item : menu) {
    if (item.id == id) return &item;
    if (const MenuItem* inner = find(item.children, id)) return inner;
  }
  return nullptr;
}

std::vector<std::string> titles(const Menu& bar) {
  std::vector<std::string> out;
  for (const auto& m : bar) out.push_back(m.text);
  return out;
}

TEST(MenuBar, HasSevenMenusInOrderWithTheBuiltInAccelerators) {
  auto bar = build_menu_bar({});
  EXPECT_EQ(titles(bar), (std::vector<std::string>{"Corvantel", "File", "Edit", "View", "Session", "Window", "Help"}));
  struct Case {
    const char* id;
    const char* text;
    const char* accelerator;
  };
  const Case cases[] = {
      {"app:manage", "Settings…", "<Primary>comma"},
      {"settings-file", "Open settings.json", "<Primary><Alt>comma"},
      {"quit", "Quit Corvantel", "<Primary>q"},
      {"open-folder", "Open Folder…", "<Primary>o"},
      {"reveal-folder", "Reveal Folder", "<Primary><Shift>r"},
      {"restart-host", "Restart Corvantel", ""},
      {"reload", "Reload", "<Primary>r"},
      {"cmd:/new", "New Session", "<Primary>n"},
      {"cmd:/fork", "Fork Session", ""},
      {"cmd:/stop", "Stop Request", "<Primary>period"},
      {"cmd:/copy", "Copy Session", "<Primary><Shift>c"},
      {"session:next", "Next Session", "<Primary>Tab"},
      {"session:previous", "Previous Session", "<Primary><Shift>Tab"},
      {"cmd:/undo", "Undo Last Change…", ""},
      {"quick-ask", "Quick Ask", ""},
      {"cmd:/help", "Commands and Keys", ""},
      {"show-logs", "Show Logs Folder", ""},
      {"discord", "Discord Community", ""},
      {"native:copy", "Copy", ""},
  };
  for (const auto& c : cases) {
    const MenuItem* item = find(bar, c.id);
    ASSERT_NE(item, nullptr) << c.id;
    EXPECT_EQ(item->text, c.text) << c.id;
    EXPECT_EQ(item->accelerator, c.accelerator) << c.id;
    EXPECT_TRUE(item->enabled) << c.id;
  }
}

TEST(MenuBar, RecentFoldersAndTheirSubmenu) {
  MenuBarInputs empty;
  auto bar = build_menu_bar(empty);
  const MenuItem* recent = find(bar, "recent");
  ASSERT_NE(recent, nullptr);
  EXPECT_FALSE(recent->enabled);
  ASSERT_EQ(recent->children.size(), 2u) << "separator and Clear Menu stay";
  EXPECT_EQ(recent->children[1].id, "clear-recent");

  MenuBarInputs eight;
  for (int i = 0; i < 7; ++i) eight.recent.push_back("/home/u/p" + std::to_string(i));
  eight.recent.push_back("/");
  bar = build_menu_bar(eight);
  recent = find(bar, "recent");
  EXPECT_TRUE(recent->enabled);
  ASSERT_EQ(recent->children.size(), 10u);
  EXPECT_EQ(recent->children[0].id, "recent:0");
  EXPECT_EQ(recent->children[0].text, "p0 \u2014 /home/u/p0");
  EXPECT_EQ(recent->children[7].id, "recent:7");
  EXPECT_EQ(recent->children[7].text, "/ \u2014 /");

  MenuBarInputs odd;
  odd.recent = {"/home/u/caf\xe9"};
  EXPECT_EQ(find(build_menu_bar(odd), "recent:0")->text, "caf\uFFFD \u2014 /home/u/caf\uFFFD");
}

TEST(MenuBar, PageKeysReplaceOnlyTheKeyedItems) {
  MenuBarInputs in;
  in.keys = {{"cmd:/new", "CmdOrCtrl+Shift+N"},
             {"cmd:/fork", std::nullopt},
             {"cmd:/stop", "not a key at all"},
             {"reload", "CmdOrCtrl+Shift+Y"},
             {"quit", std::nullopt}};
  auto bar = build_menu_bar(in);
  EXPECT_EQ(find(bar, "cmd:/new")->accelerator, "<Primary><Shift>n");
  EXPECT_EQ(find(bar, "cmd:/fork")->accelerator, "");
  EXPECT_EQ(find(bar, "cmd:/stop")->accelerator, "") << "an unparsable key gives no accelerator";
  EXPECT_EQ(find(bar, "reload")->accelerator, "<Primary>r") << "built-in items keep theirs";
  EXPECT_EQ(find(bar, "quit")->accelerator, "<Primary>q");
}

TEST(MenuBar, ChecksFollowThemeAndLanguageAndUpdatesFollowTheGate) {
  MenuBarInputs in;
  in.theme = "dark";
  in.language = LanguageChoice::Ko;
  auto bar = build_menu_bar(in);
  std::vector<std::string> checked;
  for (const auto* submenu : {find(bar, "appearance"), find(bar, "language")}) {
    for (const auto& item : submenu->children)
      if (item.checked) checked.push_back(item.text);
  }
  EXPECT_EQ(checked, (std::vector<std::string>{"Dark", "한국어"}));
  EXPECT_FALSE(find(bar, "check-updates")->enabled);
  in.updater_gate = true;
  EXPECT_TRUE(find(build_menu_bar(in), "check-updates")->enabled);
}

TEST(MenuBar, KoreanUiTranslatesTheSessionWordIntoEverySessionItem) {
  exchange_language(Language::Ko);
  auto bar = build_menu_bar({});
  exchange_language(Language::En);
  EXPECT_EQ(bar[0].text, "Corvantel");
  EXPECT_EQ(bar[4].text, "세션");
  EXPECT_EQ(find(bar, "cmd:/new")->text, "새 세션");
  const MenuItem* language = find(bar, "language");
  EXPECT_EQ(language->children[2].text, "한국어") << "language names stay in their own script";
  EXPECT_EQ(language->children[1].text, "English");
}


}  // namespace
}  // namespace corvantel::desktop
