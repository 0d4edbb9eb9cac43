#include "desktop/tray_menu.hpp"

#include <gtest/gtest.h>

namespace corvantel::desktop {
namespace {

std::vector<std::string> rows(const platform::Menu& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu)
    out.push_back(item.kind == platform::MenuItem::Kind::Separator ? "---" : item.id + " " + item.text);
  return out;
}

TEST(TrayMenu, ListsHostsWithWaitingCountsThenTheFixedItems) {
  struct Case {
    const char* name;
    std::vector<TrayEntry> entries;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> fixed = {"open-folder Open Folder…", "quick-ask Quick Ask", "tray:manage Settings…", "---",
                                          "quit Quit Corvantel"};
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), fixed.begin(), fixed.end());
    return head;
  };
  const Case cases[] = {
      {"no hosts: no leading separator", {}, fixed},
      {"one waiting host", {{"main", "/home/u/proj", 2}}, with({"window:main proj (2 waiting)", "---"})},
      {"zero and three", {{"main", "/a/one", 0}, {"w2", "/a/two", 3}},
       with({"window:main one", "window:w2 two (3 waiting)", "---"})},
      {"negative counts as none", {{"main", "/a/one", -4}}, with({"window:main one", "---"})},
  };
  for (const auto& c : cases) EXPECT_EQ(rows(tray_menu(c.entries)), c.expected) << c.name;
}

TEST(TrayMenu, TitleAndTotal) {
  EXPECT_EQ(tray_title(false, 0), std::nullopt);
  EXPECT_EQ(tray_title(false, 3), "3");
  EXPECT_EQ(tray_title(true, 0), "\u25A0");
  EXPECT_EQ(tray_title(true, 4), "\u25A0 4");
  EXPECT_EQ(waiting_total({{"a", "/a", 0}, {"b", "/b", 3}, {"c", "/c", -2}}), 3);
}

}  // namespace
}  // namespace corvantel::desktop
