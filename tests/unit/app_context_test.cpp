#include "context/app_context.hpp"

#include <gtest/gtest.h>

#include "support/asset_table.hpp"

namespace corvantel::context {
namespace {

TEST(ParseSemanticVersion, ReadsStrictSemanticVersions) {
  struct Case {
    const char* text;
    std::optional<SemanticVersion> expected;
  };
  const Case cases[] = {
      {"0.9.209", SemanticVersion{0, 9, 209, "", ""}},
      {"10.20.30", SemanticVersion{10, 20, 30, "", ""}},
      {"1.0.0-alpha.1+build.5", SemanticVersion{1, 0, 0, "alpha.1", "build.5"}},
      {"1.0.0-0.3.7", SemanticVersion{1, 0, 0, "0.3.7", ""}},
      {"1.0.0+001", SemanticVersion{1, 0, 0, "", "001"}},
      {"1.0.0-x-y", SemanticVersion{1, 0, 0, "x-y", ""}},
      {"", std::nullopt},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"01.2.3", std::nullopt},
      {"1.2.-3", std::nullopt},
      {"1..3", std::nullopt},
      {"v1.2.3", std::nullopt},
      {"1.2.3-", std::nullopt},
      {"1.2.3-01", std::nullopt},
      {"1.2.3-a..b", std::nullopt},
      {"1.2.3+", std::nullopt},
      {"1.2.3 ", std::nullopt},
      {"99999999999999999999.0.0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_semantic_version(c.text), c.expected) << '"' << c.text << '"';
}

TEST(BuildAppContext, FillsConfigurationPackageIconAndTheGivenAssets) {
  test::AssetTable table;
  table.add("/index.html", "<script>x()</script>");
  auto built = build_app_context(table.assets());
  ASSERT_TRUE(built.has_value()) << built.error();
  const AppContext& context = **built;

  EXPECT_EQ(context.config.identity.identifier, "ai.tessmor.corvantel");
  EXPECT_EQ(context.package.name, "Corvantel");
  EXPECT_EQ(context.package.version, (SemanticVersion{0, 9, 209, "", ""}));
  EXPECT_EQ(context.package.authors, "");
  EXPECT_EQ(context.package.description, "The Corvantel desktop app");
  EXPECT_EQ(context.package.package_name, "corvantel-desktop");

  ASSERT_NE(context.assets, nullptr);
  EXPECT_EQ(context.assets->get("/index.html"), "<script>x()</script>");
  EXPECT_EQ(context.assets->script_hashes("/index.html").size(), 1u);
  EXPECT_EQ(context.default_window_icon.rgba.size(), 4096u);
  EXPECT_FALSE(context.app_icon.has_value());
  EXPECT_FALSE(context.tray_icon.has_value());
}

TEST(BuildAppContext, TheCompiledContextServesTheStatusPage) {
  auto built = build_app_context();
  ASSERT_TRUE(built.has_value()) << built.error();
  EXPECT_TRUE((*built)->assets->get("/index.html").has_value());
  EXPECT_EQ((*built)->package.version.patch, 209u);
}

}  // namespace
}  // namespace corvantel::context
