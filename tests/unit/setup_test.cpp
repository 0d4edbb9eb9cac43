#include "app/setup.hpp"

#include <gtest/gtest.h>

#include "support/temp_home.hpp"

namespace corvantel {
namespace {

TEST(LaunchInputs, TheFirstFolderComesFromArgumentsThenLinksThenReopenedThenRecent) {
  struct Case {
    const char* name;
    LaunchInputs inputs;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"nothing anywhere: the main window", {}, std::nullopt},
      {"two arguments open only the first", {{"/a", "/b"}, {}, {"/r"}, {"/recent"}}, "/a"},
      {"a launch link to a recent folder after the arguments", {{}, {"/linked"}, {"/r"}, {"/recent"}}, "/linked"},
      {"reopened folders when there are no arguments", {{}, {}, {"/r1", "/r2"}, {"/recent"}}, "/r1"},
      {"the most recent folder as the last resort", {{}, {}, {}, {"/recent", "/older"}}, "/recent"},
  };
  for (const auto& c : cases) EXPECT_EQ(first_launch_folder(c.inputs), c.expected) << c.name;
}

TEST(ConfigMigration, MovesTheOldFolderOnlyWhenTheNewOneIsMissing) {
  test::TempHome home;
  const auto current = home.config_home() / "ai.tessmor.corvantel";
  const auto old = home.config_home() / "com.tessmor.corvantel";

  test::write_file(old / "settings.json", "{}");
  migrate_config_folder(current);
  EXPECT_TRUE(std::filesystem::exists(current / "settings.json")) << "old folder alone is moved";
  EXPECT_FALSE(std::filesystem::exists(old));

  test::write_file(old / "recent-folders", "x");
  migrate_config_folder(current);
  EXPECT_TRUE(std::filesystem::exists(old / "recent-folders")) << "both exist: both stay";
  EXPECT_FALSE(std::filesystem::exists(current / "recent-folders"));

  std::filesystem::remove_all(old);
  std::filesystem::remove_all(current);
  test::write_file(old, "a file, not a folder");
  migrate_config_folder(current);
  EXPECT_FALSE(std::filesystem::exists(current)) << "an old file is not a config folder";

  migrate_config_folder(std::nullopt);  // no config folder: nothing happens
}

}  // namespace
}  // namespace corvantel
