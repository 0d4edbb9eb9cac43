#include "context/config.hpp"

#include <gtest/gtest.h>

#include "support/minisign_keys.hpp"

namespace corvantel::context {
namespace {

// A fresh key in the base64 form the updater settings hold. No key of the project is committed.
std::string make_minisign_pubkey() { return test::MinisignKeys().public_key_setting(); }

AppConfiguration with_updater(nlohmann::json updater) {
  AppConfiguration config = build_app_configuration("");
  config.plugins.insert_or_assign(std::string(kUpdaterPlugin), std::move(updater));
  return config;
}

TEST(HasUpdaterPubkey, NeedsAnObjectWithAStringKeyThatIsNotUnicodeWhiteSpace) {
  using nlohmann::json;
  const std::string key = make_minisign_pubkey();
  ASSERT_EQ(key.size(), 152u) << "a minisign key file is 152 base64 characters";
  struct Case {
    const char* name;
    json updater;
    bool expected;
  };
  const Case cases[] = {
      {"a generated key", json{{"pubkey", key}}, true},
      {"the key inside white space", json{{"pubkey", "\u3000\t " + key + "\u2028\n"}}, true},
      {"one visible character", json{{"pubkey", "x"}}, true},
      {"zero-width space is not white space", json{{"pubkey", "\u200B"}}, true},
      {"byte-order mark is not white space", json{{"pubkey", "\uFEFF"}}, true},
      {"a cut UTF-8 sequence is not white space", json{{"pubkey", std::string("\xE3\x80")}}, true},
      {"empty", json{{"pubkey", ""}}, false},
      {"ASCII white space only", json{{"pubkey", " \t\n\r\v\f"}}, false},
      {"Unicode white space only",
       json{{"pubkey", "\u0085\u00A0\u1680\u2000\u2003\u200A\u2028\u2029\u202F\u205F\u3000"}}, false},
      {"pubkey null", json{{"pubkey", nullptr}}, false},
      {"pubkey a number", json{{"pubkey", 42}}, false},
      {"pubkey an array of the key", json{{"pubkey", json::array({key})}}, false},
      {"no pubkey", json{{"requireSignedVersion", true}}, false},
      {"updater a string", json(key), false},
      {"updater null", json(nullptr), false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_updater_pubkey(with_updater(c.updater)), c.expected) << c.name;

  AppConfiguration without = build_app_configuration(key);
  without.plugins.erase(std::string(kUpdaterPlugin));
  EXPECT_FALSE(has_updater_pubkey(without)) << "no updater entry";
  without.plugins.clear();
  EXPECT_FALSE(has_updater_pubkey(without)) << "no plugin settings at all";
}

TEST(BuildAppConfiguration, TheBuildKeyTurnsTheUpdaterOnAndAnEmptyOneTurnsItOff) {
  const std::string key = make_minisign_pubkey();
  const auto on = build_app_configuration(key);
  EXPECT_TRUE(has_updater_pubkey(on));
  EXPECT_EQ(on.plugins.at("updater"), (nlohmann::json{{"pubkey", key}, {"requireSignedVersion", true}}));
  EXPECT_FALSE(has_updater_pubkey(build_app_configuration("")));
  EXPECT_FALSE(has_updater_pubkey(build_app_configuration("  \n")));
}

TEST(DeepLinkSchemes, ListsTheConfiguredSchemeAndSurvivesMalformedSettings) {
  EXPECT_EQ(deep_link_schemes(build_app_configuration("")), std::vector<std::string>{"corvantel"});

  using nlohmann::json;
  struct Case {
    const char* name;
    json settings;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"two schemes, non-text entries skipped", json{{"desktop", {{"schemes", json::array({"a", 1, "b"})}}}},
       {"a", "b"}},
      {"schemes not a list", json{{"desktop", {{"schemes", "corvantel"}}}}, {}},
      {"desktop not an object", json{{"desktop", json::array({"corvantel"})}}, {}},
      {"no desktop", json::object(), {}},
      {"settings not an object", json(3), {}},
  };
  for (const auto& c : cases) {
    auto config = build_app_configuration("");
    config.plugins.insert_or_assign(std::string(kDeepLinkPlugin), c.settings);
    EXPECT_EQ(deep_link_schemes(config), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace corvantel::context
