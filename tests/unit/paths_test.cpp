#include "platform/paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_home.hpp"

namespace corvantel::platform {
namespace {

TEST(Paths, FollowTheEnvironmentAtEveryCall) {
  struct Case {
    const char* name;
    const char* home;
    const char* xdg_config;
    const char* xdg_data;
    std::optional<std::string> config;
    std::optional<std::string> logs;
  };
  const Case cases[] = {
      {"xdg set", "/h", "/c", "/d", "/c/ai.tessmor.corvantel", "/d/ai.tessmor.corvantel/logs"},
      {"xdg unset", "/h", nullptr, nullptr, "/h/.config/ai.tessmor.corvantel",
       "/h/.local/share/ai.tessmor.corvantel/logs"},
      {"xdg relative is ignored", "/h", "rel", "rel", "/h/.config/ai.tessmor.corvantel",
       "/h/.local/share/ai.tessmor.corvantel/logs"},
      {"xdg empty is ignored", "/h", "", "", "/h/.config/ai.tessmor.corvantel",
       "/h/.local/share/ai.tessmor.corvantel/logs"},
      {"no home, no xdg", nullptr, nullptr, nullptr, std::nullopt, std::nullopt},
      {"empty home", "", nullptr, nullptr, std::nullopt, std::nullopt},
  };
  test::TempHome guard;
  guard.apply();  // restores the environment afterwards
  for (const auto& c : cases) {
    auto set = [](const char* name, const char* value) {
      if (value) ::setenv(name, value, 1);
      else ::unsetenv(name);
    };
    set("HOME", c.home);
    set("XDG_CONFIG_HOME", c.xdg_config);
    set("XDG_DATA_HOME", c.xdg_data);
    auto config = app_config_dir();
    auto logs = app_log_dir();
    EXPECT_EQ(config ? std::optional<std::string>(config->string()) : std::nullopt, c.config) << c.name;
    EXPECT_EQ(logs ? std::optional<std::string>(logs->string()) : std::nullopt, c.logs) << c.name;
  }
}

}  // namespace
}  // namespace corvantel::platform
