// The strict reader under the settings, policy and notice formats: where it reports a problem,
// what it refuses, and the pretty form it writes.

#include "base/json_reader.hpp"

#include <gtest/gtest.h>

namespace corvantel::json {
namespace {

TEST(JsonReader, RefusesWhatTheGrammarRefusesAndSaysWhere) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // empty: valid
  };
  const Case cases[] = {
      {"nested value", R"( {"a": [1, -0.5e+3, "x\u00e9\ud83d\ude00", true, null, {}]} )", ""},
      {"empty", "", "unexpected end of input at line 1 column 1"},
      {"unclosed object", "{\"a\": 1", "unexpected end of input at line 1 column 8"},
      {"trailing comma", "[1,]", "expected a value at line 1 column 4"},
      {"leading zero", "01", "trailing characters at line 1 column 2"},
      {"bare fraction", "1.x", "invalid number at line 1 column 3"},
      {"plus sign", "+1", "expected a value at line 1 column 1"},
      {"single quotes", "{'a': 1}", "expected a key in double quotes at line 1 column 2"},
      {"raw line feed in a string", "\"a\nb\"", "control character in a string at line 1 column 3"},
      {"lone surrogate", R"("\ud800")", "lone surrogate in an escape at line 1 column 8"},
      {"bad escape", R"("\x")", "invalid escape at line 1 column 3"},
      {"column counts characters", "\"éé\" x", "trailing characters at line 1 column 6"},
      {"literal typo", "[tru]", "invalid literal at line 1 column 5"},
      {"comment", "{} // no", "trailing characters at line 1 column 4"},
  };
  for (const auto& c : cases) {
    auto value = parse(c.text, 128);
    if (c.error.empty())
      EXPECT_TRUE(value) << c.name << ": " << value.error();
    else
      EXPECT_EQ(value ? "valid" : value.error(), c.error) << c.name;
  }
}

TEST(JsonReader, SkipsAnyDepthButBuildsOnlyWithinTheLimit) {
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  Cursor skipping(deep);
  EXPECT_TRUE(skipping.skip_value());
  EXPECT_TRUE(skipping.finish());
  EXPECT_FALSE(parse(deep, 128));
  EXPECT_TRUE(parse("[[[]]]", 3));
  EXPECT_FALSE(parse("[[[]]]", 2));
}

TEST(JsonReader, WritesThePrettyFormAndKeepsNumbersAsWritten) {
  auto value = parse(R"({"a":[],"b":{},"c":[1.50,{"d":"q\"\\\u0001é"}],"e":-0})", 8);
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(write_pretty(*value),
            "{\n"
            "  \"a\": [],\n"
            "  \"b\": {},\n"
            "  \"c\": [\n"
            "    1.50,\n"
            "    {\n"
            "      \"d\": \"q\\\"\\\\\\u0001é\"\n"
            "    }\n"
            "  ],\n"
            "  \"e\": -0\n"
            "}");
}

TEST(JsonReader, ReplacesIllFormedUtf8ForDisplay) {
  EXPECT_EQ(to_valid_utf8("a\xff"
                          "b\xc3\xa9\xed\xa0\x80"),
            "a\xef\xbf\xbd"
            "b\xc3\xa9\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_TRUE(is_valid_utf8("\xf0\x9f\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));  // overlong
}

}  // namespace
}  // namespace corvantel::json
