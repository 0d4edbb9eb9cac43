// The notice records as a wire format: which texts are records, and what a valid record holds.

#include "hosts/notices.hpp"

#include <gtest/gtest.h>

namespace corvantel::hosts {
namespace {

std::string nested_arrays(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(NoticeRecords, ValidAndInvalidTexts) {
  struct Case {
    const char* name;
    std::string text;
    bool notice;
    bool alone;
    bool take_back;
  };
  const Case cases[] = {
      {"empty object", "{}", true, false, true},
      {"title only", R"({"title": "Hi"})", true, true, true},
      {"title twice, both texts", R"({"title": "a", "title": "b"})", false, false, true},
      {"answered twice", R"({"answered": [], "answered": []})", false, false, false},
      {"unknown key twice is skipped", R"({"x": 1, "x": 2, "title": "t"})", true, true, true},
      {"pending -2", R"({"pending": -2})", true, false, true},
      {"pending null", R"({"pending": null})", true, false, true},
      {"pending 3.0", R"({"pending": 3.0})", false, false, true},
      {"pending 3e0", R"({"pending": 3e0})", false, false, true},
      {"pending as text", R"({"pending": "3"})", false, false, true},
      {"pending above 64 bits", R"({"pending": 9223372036854775808})", false, false, true},
      {"pending at the 64-bit floor", R"({"pending": -9223372036854775808})", true, false, true},
      {"sound null", R"({"sound": null})", false, false, true},
      {"viewed null", R"({"viewed": null})", true, false, true},
      {"settings as text", R"({"settings": "true"})", false, false, true},
      {"answered null", R"({"answered": null})", false, false, false},
      {"answered with a number", R"({"answered": ["a", 1]})", false, false, false},
      {"translations null", R"({"translations": null})", false, false, true},
      {"translations with a number", R"({"translations": {"ko": 1}})", false, false, true},
      {"computer without name", R"({"computer": {"version": "1.2"}})", false, false, true},
      {"computer null", R"({"computer": null})", true, false, true},
      {"kept without aside", R"({"kept": {"path": "/a"}})", false, false, true},
      {"plugin as array form", R"({"plugin": ["p", null]})", true, false, true},
      {"work object", R"({"work": {"a": [1]}})", true, false, true},
      {"work number", R"({"work": 4})", true, false, true},
      {"unknown key with a deep value", "{\"x\": " + nested_arrays(5000) + "}", true, false, true},
      {"unknown key with a malformed value", R"({"x": [1,, 2]})", false, false, false},
      {"blank and line feed after", "{} \n", true, false, true},
      {"another character after", "{} x", false, false, false},
      {"two records", "{}{}", false, false, false},
      {"array of three texts", R"(["T", "B", "K"])", true, true, false},
      {"empty array", "[]", true, false, true},
      {"array of one text", R"(["T"])", true, true, false},
      {"alone body null", R"({"title": "t", "body": null})", true, false, true},
      {"not JSON", "notice", false, false, false},
      {"empty text", "", false, false, false},
      {"a string", R"("title")", false, false, false},
      {"not UTF-8", "{\"title\": \"\xff\"}", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_notice(c.text).has_value(), c.notice) << c.name;
    EXPECT_EQ(read_alone_notice(c.text).has_value(), c.alone) << c.name;
    EXPECT_EQ(read_take_back(c.text).has_value(), c.take_back) << c.name;
  }
}

TEST(NoticeRecords, AnArrayHoldsAtMostTheNineteenFields) {
  // Every field in order, each with a value of its own type.
  const std::string nineteen =
      R"(["t", "b", "k", "i", "q", {"w": 1}, false, ["a"], true, 7, "s", "ws", "tm", false, ["p"], {"ko": "x"},)"
      R"( ["pc"], ["/a", "/b"], false)";
  auto notice = read_notice(nineteen + "]");
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->pending, 7);
  EXPECT_EQ(notice->kept, (KeptOf{"/a", "/b"}));
  EXPECT_EQ(notice->computer, (ComputerOf{"pc", std::nullopt}));
  EXPECT_FALSE(read_notice(nineteen + ", null]"));
}

TEST(NoticeRecords, NestingStopsAtTheHundredTwentyEighthLevel) {
  // The record is level 1, so `work` may hold 126 levels and no more.
  auto with_work = [](int levels) { return "{\"work\": " + nested_arrays(levels) + "}"; };
  EXPECT_TRUE(read_notice(with_work(126)));
  EXPECT_FALSE(read_notice(with_work(127)));
  // A record nested as an array element counts its own level.
  EXPECT_TRUE(read_notice(R"({"computer": ["pc", null]})"));
}

TEST(NoticeRecords, FieldsAreReadWithTheirDefaults) {
  auto notice = read_notice(R"({
    "title": "Pair?", "kind": "pair-request", "pending": 4, "viewed": false, "work": null,
    "translations": {"ko": "페어링?", "es": "¿Emparejar?"},
    "computer": {"name": "desk", "version": null},
    "kept": ["/a/b.txt", "/a/.aside/b.txt"],
    "plugin": {"plugin": "p", "place": "x"}
  })");
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title, "Pair?");
  EXPECT_EQ(notice->body, std::nullopt);
  EXPECT_EQ(notice->kind, "pair-request");
  EXPECT_EQ(notice->pending, 4);
  EXPECT_EQ(notice->viewed, false);
  EXPECT_FALSE(notice->work);
  EXPECT_FALSE(notice->settings);
  EXPECT_TRUE(notice->answered.empty());
  EXPECT_EQ(notice->translations.at("ko"), "페어링?");
  EXPECT_EQ(notice->computer, (ComputerOf{"desk", std::nullopt}));
  EXPECT_EQ(notice->kept, (KeptOf{"/a/b.txt", "/a/.aside/b.txt"}));
  EXPECT_EQ(notice->plugin, (PluginOf{"p", "x"}));

  auto alone = read_alone_notice(R"(["Done", "", null, "s1"])");
  ASSERT_TRUE(alone);
  EXPECT_EQ(*alone, (Alone{"Done", "", std::nullopt, "s1", std::nullopt, false, std::nullopt}));

  auto back = read_take_back(R"({"answered": ["n1", "n2"], "title": 3})");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->answered, (std::vector<std::string>{"n1", "n2"}));
}

}  // namespace
}  // namespace corvantel::hosts
