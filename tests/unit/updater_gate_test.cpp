#include "update/updater_gate.hpp"

#include <gtest/gtest.h>

namespace corvantel::update {
namespace {

TEST(UpdaterGate, NeedsANonBlankPubkeyString) {
  struct Case {
    const char* name;
    const char* settings;
    bool expected;
  };
  const Case cases[] = {
      {"key", R"({"pubkey": "RWQ123"})", true},       {"key with spaces", R"({"pubkey": "  RWQ  "})", true},
      {"blank key", R"({"pubkey": " \t\n"})", false}, {"empty key", R"({"pubkey": ""})", false},
      {"not a string", R"({"pubkey": 1})", false},    {"missing", R"({"endpoints": []})", false},
      {"not an object", R"(["RWQ"])", false},         {"null", "null", false},
  };
  for (const auto& c : cases) {
    auto settings = json::parse(c.settings, 8);
    ASSERT_TRUE(settings) << c.name;
    EXPECT_EQ(updater_settings_have_pubkey(*settings), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace corvantel::update
