// The browser panel's label scheme and bookkeeping: scope prefixes, tab labels, show stamps and
// the book of hidden media scopes.

#include "browser/pages.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvantel::browser {
namespace {

using namespace std::chrono_literals;

TEST(ScopePrefix, HashesTheScopeWithSipHash13IntoTheWindowsLabel) {
  EXPECT_EQ(make_scope_prefix("main", "agent"), "browser-main-7b07891d1ad2d728-");
  EXPECT_EQ(make_scope_prefix("main", ""), "browser-main-30406ea523c53def-");
  EXPECT_NE(make_scope_prefix("main", "Agent"), make_scope_prefix("main", "agent")) << "scopes are case-sensitive";
  EXPECT_NE(make_scope_prefix("quick", "agent"), make_scope_prefix("main", "agent"));
  EXPECT_EQ(tab_label(make_scope_prefix("main", "agent"), 3), "browser-main-7b07891d1ad2d728-3");
}

TEST(TabLabel, ReadsAnUnsigned32BitNumberAfterThePrefix) {
  const std::string prefix = make_scope_prefix("main", "agent");
  struct Case {
    std::string rest;
    std::optional<std::uint32_t> tab;
  };
  const Case cases[] = {
      {"3", 3},           {"+3", 3},   {"03", 3},  {"4294967295", 4294967295u},
      {"", std::nullopt}, {"+", std::nullopt},     {"-3", std::nullopt},  {"3a", std::nullopt},
      {"++3", std::nullopt}, {" 3", std::nullopt}, {"4294967296", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_tab_label(prefix, prefix + c.rest), c.tab) << "rest: " << c.rest;
  EXPECT_FALSE(parse_tab_label(prefix, make_scope_prefix("main", "other") + "3"));
  EXPECT_FALSE(parse_tab_label(prefix, make_scope_prefix("main-2", "agent") + "3"));
}

TEST(TabLabel, TheWindowsExactFormExcludesWindowsWhoseLabelMerelyStartsAlike) {
  const std::string hash = "7b07891d1ad2d728";
  struct Case {
    std::string label;
    bool tab_of_main;
  };
  const Case cases[] = {
      {"browser-main-" + hash + "-1", true},
      {"browser-main-" + hash + "-+12", true},
      {"browser-main-2-" + hash + "-1", false},  // a tab of the window "main-2"
      {"browser-main-" + hash + "-", false},
      {"browser-main-7B07891D1AD2D728-1", false},
      {"browser-main-" + hash.substr(1) + "-1", false},
      {"browser-main-" + hash + "-1-2", false},
      {"browser-mainly-" + hash + "-1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_window_tab_label("main", c.label), c.tab_of_main) << c.label;
  EXPECT_TRUE(is_window_scope_prefix("main", "browser-main-" + hash + "-"));
  EXPECT_FALSE(is_window_scope_prefix("main", "browser-main-2-" + hash + "-"));
  EXPECT_TRUE(is_window_scope_prefix("main-2", "browser-main-2-" + hash + "-"));
}

TEST(ShowStamp, IsNewWhenNonZeroAndDifferentAndNaNIsAlwaysNew) {
  Pages pages;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(take_show_stamp(pages, "t", 0));
  EXPECT_FALSE(take_show_stamp(pages, "t", -0.0));
  EXPECT_TRUE(pages.stamps.empty()) << "a zero stamp stores nothing";
  EXPECT_TRUE(take_show_stamp(pages, "t", 5));
  EXPECT_FALSE(take_show_stamp(pages, "t", 5));
  EXPECT_TRUE(take_show_stamp(pages, "t", 6));
  EXPECT_FALSE(take_show_stamp(pages, "t", 0)) << "0 never replaces a stamp";
  EXPECT_FALSE(take_show_stamp(pages, "t", 6));
  EXPECT_TRUE(take_show_stamp(pages, "t", nan));
  EXPECT_TRUE(take_show_stamp(pages, "t", nan));
  EXPECT_TRUE(take_show_stamp(pages, "other", 6)) << "stamps are per tab";
  forget_show_stamp(pages, "t");
  EXPECT_TRUE(take_show_stamp(pages, "t", 6));
}

TEST(HiddenMediaScopes, KeepTheFirstInstantAndLeaveOnlyAfterMoreThanTheIdleTime) {
  Pages pages;
  const MonotonicTime t0{};
  note_media_scope_hidden(pages, "main", "media:a", false, t0);
  note_media_scope_hidden(pages, "main", "media:a", false, t0 + 300s);
  EXPECT_TRUE(take_idle_media_scopes(pages, t0 + 600s, 600s).empty()) << "exactly the idle time is not more";
  auto idle = take_idle_media_scopes(pages, t0 + 600s + 1ms, 600s);
  ASSERT_EQ(idle.size(), 1u) << "hidden again while hidden keeps t0";
  EXPECT_EQ(idle[0].window, "main");
  EXPECT_EQ(idle[0].scope, "media:a");
  EXPECT_TRUE(pages.hidden.empty());

  note_media_scope_hidden(pages, "main", "media:b", false, t0 + 10s);
  EXPECT_TRUE(take_idle_media_scopes(pages, t0, 600s).empty()) << "an instant after now counts as no time";
  note_media_scope_hidden(pages, "main", "media:b", true, t0 + 20s);
  EXPECT_TRUE(pages.hidden.empty()) << "shown again leaves the book";
}

}  // namespace
}  // namespace corvantel::browser
