#include "update/semver.hpp"

#include <gtest/gtest.h>

namespace corvantel::update {
namespace {

TEST(SemVer, PrecedenceFollowsTheSemanticVersioningRules) {
  // Each version is lower than the next; equal precedence is listed in the second table.
  const char* ascending[] = {
      "0.9.209",      "0.9.210",       "0.10.0",     "1.0.0-0",       "1.0.0-2",     "1.0.0-10",
      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
      "1.0.0-rc.1",   "1.0.0",         "1.0.1",      "1.1.0",         "2.0.0",       "10.0.0",
      "18446744073709551615.0.0",
  };
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto lower = parse_semver(ascending[i]);
    auto higher = parse_semver(ascending[i + 1]);
    ASSERT_TRUE(lower && higher) << ascending[i] << " / " << ascending[i + 1];
    EXPECT_EQ(compare_precedence(*lower, *higher), std::strong_ordering::less) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_EQ(compare_precedence(*higher, *lower), std::strong_ordering::greater) << ascending[i + 1];
  }
  const std::pair<const char*, const char*> equal[] = {
      {"1.0.0", "1.0.0"}, {"1.0.0+build.1", "1.0.0+build.2"}, {"1.0.0-rc.1+x", "1.0.0-rc.1"}};
  for (const auto& [a, b] : equal) {
    EXPECT_EQ(compare_precedence(*parse_semver(a), *parse_semver(b)), std::strong_ordering::equal) << a << " = " << b;
  }
}

TEST(SemVer, ParsesTheGrammarStrictlyAndNormalisesFeedVersions) {
  struct Case {
    const char* text;
    const char* normal;  // none: refused
  };
  const Case cases[] = {
      {"1.2.3", "1.2.3"},
      {"1.2.3-rc.1+build.5", "1.2.3-rc.1+build.5"},
      {"1.2.3-x-y", "1.2.3-x-y"},
      {"1.2.3+001", "1.2.3+001"},  // build identifiers may have leading zeros
      {"1.2", nullptr},
      {"1.2.3.4", nullptr},
      {"01.2.3", nullptr},
      {"1.2.3-01", nullptr},
      {"1.2.3-", nullptr},
      {"1.2.3-a..b", nullptr},
      {"1.2.3+", nullptr},
      {"1.2.3-a_b", nullptr},
      {" 1.2.3", nullptr},
      {"v1.2.3", nullptr},
      {"18446744073709551616.0.0", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto parsed = parse_semver(c.text);
    if (c.normal) {
      ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
      EXPECT_EQ(parsed->text(), c.normal) << c.text;
    } else {
      EXPECT_FALSE(parsed) << c.text;
    }
  }
  EXPECT_EQ(parse_feed_version("v1.2.3")->text(), "1.2.3");
  EXPECT_EQ(parse_feed_version("vv1.2.3")->text(), "1.2.3");
  EXPECT_FALSE(parse_feed_version("V1.2.3"));
  EXPECT_FALSE(parse_semver("1.2.3-" + std::string(200, 'a'))) << "a version too long to show";
}

}  // namespace
}  // namespace corvantel::update
