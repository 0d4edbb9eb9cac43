#include "platform/shortcut.hpp"

#include <gtest/gtest.h>

namespace corvantel::platform {
namespace {

TEST(ParseShortcut, ReadsModifiersAndOneKey) {
  struct Case {
    const char* text;
    std::uint8_t modifiers;
    const char* keysym;
  };
  const Case cases[] = {
      {"Alt+Shift+Space", kAlt | kShift, "space"},
      {"Ctrl+Alt+Space", kControl | kAlt, "space"},
      {"CommandOrControl+K", kControl, "k"},
      {"super+f12", kSuper, "F12"},
      {" Alt + Shift + Space ", kAlt | kShift, "space"},
      {"Ctrl++", kControl, "plus"},
      {"Shift+Enter", kShift, "Return"},
      {"F5", 0, "F5"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_shortcut(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
    EXPECT_EQ(parsed->keysym, c.keysym) << c.text;
  }
}

TEST(ParseShortcut, RefusesWhatItCannotGrabWithAReason) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"Hyper+Space", "unknown modifier \"Hyper\""},
      {"Alt+Shift", "a shortcut needs a key besides its modifiers"},
      {"Alt+", "no key after the modifiers"},
      {"", "no key after the modifiers"},
      {"Alt+Spaceship", "unknown key \"Spaceship\""},
      {"F25", "unknown key \"F25\""},
  };
  for (const auto& c : cases) {
    auto parsed = parse_shortcut(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace corvantel::platform
