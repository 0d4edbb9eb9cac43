#include "update/channel.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "support/temp_home.hpp"

namespace corvantel::update {
namespace {

// Sets or removes one variable for the life of the scope.
class EnvScope {
 public:
  EnvScope(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~EnvScope() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ReleaseChannel, BetaOnlyForTheExactStringAtUpdatesChannel) {
  test::TempHome home;
  const auto file = home.root() / "config.json";
  struct Case {
    const char* name;
    std::string content;
    bool beta;
  };
  const Case cases[] = {
      {"beta", R"({"updates": {"channel": "beta"}})", true},
      {"beta among other members", R"({"theme": 1, "updates": {"x": [], "channel": "beta"}, "y": null})", true},
      {"white space after the document", "{\"updates\":{\"channel\":\"beta\"}}\n\t ", true},
      {"stable", R"({"updates": {"channel": "stable"}})", false},
      {"upper case", R"({"updates": {"channel": "Beta"}})", false},
      {"blank around it", R"({"updates": {"channel": " beta"}})", false},
      {"a number", R"({"updates": {"channel": 1}})", false},
      {"updates an array", R"({"updates": ["beta"]})", false},
      {"updates a string", R"({"updates": "beta"})", false},
      {"a member literally named updates/channel", R"({"updates/channel": "beta"})", false},
      {"text after the document", R"({"updates": {"channel": "beta"}} x)", false},
      {"two documents", R"({"updates": {"channel": "beta"}}{})", false},
      {"broken JSON", R"({"updates": {"channel": "beta")", false},
      {"empty file", "", false},
  };
  for (const auto& c : cases) {
    test::write_file(file, c.content);
    EXPECT_EQ(read_beta_channel(file), c.beta) << c.name;
  }
  EXPECT_FALSE(read_beta_channel(std::nullopt)) << "no path";
  EXPECT_FALSE(read_beta_channel(home.root() / "missing.json")) << "no file";
  EXPECT_FALSE(read_beta_channel(home.root())) << "a folder";
  ASSERT_EQ(::mkfifo((home.root() / "fifo.json").c_str(), 0600), 0);
  EXPECT_FALSE(read_beta_channel(home.root() / "fifo.json")) << "a FIFO must not block the check";
}

TEST(ReleaseChannel, ConfigJsonLivesUnderTheConfigFolderOrTheHomeFolder) {
  struct Case {
    const char* name;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"XDG_CONFIG_HOME", "/x/config", "/home/u", "/x/config/corvantel/config.json"},
      {"a relative XDG_CONFIG_HOME is used as it is", "rel/cfg", "/home/u", "rel/cfg/corvantel/config.json"},
      {"untrimmed", " /x ", "/home/u", " /x /corvantel/config.json"},
      {"blank XDG_CONFIG_HOME", " \t\u3000", "/home/u", "/home/u/.config/corvantel/config.json"},
      {"bytes that are not UTF-8 are not blank", "\xff", "/home/u", "\xff/corvantel/config.json"},
      {"empty XDG_CONFIG_HOME", "", "/home/u", "/home/u/.config/corvantel/config.json"},
      {"no XDG_CONFIG_HOME", std::nullopt, "/home/u", "/home/u/.config/corvantel/config.json"},
      {"neither", std::nullopt, std::nullopt, std::nullopt},
      {"an empty HOME", std::nullopt, "", std::nullopt},
  };
  for (const auto& c : cases) {
    EnvScope xdg("XDG_CONFIG_HOME", c.xdg);
    EnvScope home("HOME", c.home);
    auto path = locate_config_json();
    EXPECT_EQ(path ? std::optional<std::string>(path->string()) : std::nullopt, c.path) << c.name;
  }
}

TEST(ReleaseChannel, JsonPointersFollowRfc6901) {
  const auto doc = nlohmann::json::parse(R"({"a/b": 1, "m~n": 2, "list": [10, 11], "": 3, "o": {"0": 4}})");
  struct Case {
    const char* pointer;
    std::optional<int> value;
  };
  const Case cases[] = {
      {"/a~1b", 1}, {"/m~0n", 2}, {"/list/0", 10}, {"/list/1", 11}, {"/", 3}, {"/o/0", 4},
      {"/a/b", std::nullopt}, {"/list/01", std::nullopt}, {"/list/2", std::nullopt}, {"/list/-1", std::nullopt},
      {"/list/+1", std::nullopt}, {"a", std::nullopt}, {"/missing", std::nullopt}, {"/list/0/x", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto* found = resolve_json_pointer(doc, c.pointer);
    EXPECT_EQ(found ? std::optional<int>(found->get<int>()) : std::nullopt, c.value) << c.pointer;
  }
  EXPECT_EQ(resolve_json_pointer(doc, ""), &doc);
}

}  // namespace
}  // namespace corvantel::update
