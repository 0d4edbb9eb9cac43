// The main window's pure parts: the first-run test.

#include "core/main_window.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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
