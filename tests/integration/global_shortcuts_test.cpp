// Global shortcuts grabbed on the test's X display and pressed with xdotool.

#include "platform/global_shortcuts.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/main_thread.hpp"
#include "support/display.hpp"
#include "support/process.hpp"

namespace corvantel::platform {
namespace {

using namespace std::chrono_literals;

class GlobalShortcutsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    bind_main_thread();
  }
};

TEST_F(GlobalShortcutsTest, APressReachesTheHandlerOnTheMainThreadEvenWithNumLockOn) {
  int presses = 0;
  auto registered = register_global_shortcut("Alt+Shift+Space", [&] {
    EXPECT_TRUE(is_main_thread());
    ++presses;
  });
  ASSERT_TRUE(registered) << registered.error();

  ASSERT_EQ(test::run_process({"xdotool", "key", "alt+shift+space"}).status.code, 0);
  ASSERT_TRUE(test::pump_until([&] { return presses == 1; }, 10s));

  // With Num Lock on the modifier state carries Mod2; the lock variants of the grab still match.
  ASSERT_EQ(test::run_process({"xdotool", "key", "Num_Lock", "alt+shift+space", "Num_Lock"}).status.code, 0);
  ASSERT_TRUE(test::pump_until([&] { return presses == 2; }, 10s));

  // Another combination of the same key is not ours.
  ASSERT_EQ(test::run_process({"xdotool", "key", "alt+space"}).status.code, 0);
  test::pump_until([] { return false; }, 300ms);
  EXPECT_EQ(presses, 2);
}

TEST_F(GlobalShortcutsTest, AShortcutHeldByAnotherProgramIsRefusedWithAReason) {
  ASSERT_TRUE(register_global_shortcut("Ctrl+Alt+Space", [] {}));
  auto other = test::run_process({CORVANTEL_SHORTCUT_PROBE, "Ctrl+Alt+Space"}, {}, 20s);
  EXPECT_EQ(other.out, "another program uses this shortcut\n") << other.err;
}

TEST_F(GlobalShortcutsTest, WaylandAndBadTextsFailBeforeAnyGrab) {
  struct Case {
    const char* name;
    const char* text;
    std::map<std::string, std::string> env;
    const char* expected;
  };
  const Case cases[] = {
      {"wayland display", "Alt+Shift+Space", {{"WAYLAND_DISPLAY", "wayland-0"}},
       "Wayland gives no app the keys of other apps\n"},
      {"wayland session type in capitals", "Alt+Shift+Space", {{"WAYLAND_DISPLAY", ""}, {"XDG_SESSION_TYPE", "Wayland"}},
       "Wayland gives no app the keys of other apps\n"},
      {"x11 session", "Alt+Shift+F7", {{"WAYLAND_DISPLAY", ""}, {"XDG_SESSION_TYPE", "x11"}}, "ok\n"},
      {"unknown key", "Alt+Nope", {}, "unknown key \"Nope\"\n"},
  };
  for (const auto& c : cases) {
    auto probe = test::run_process({CORVANTEL_SHORTCUT_PROBE, c.text}, c.env, 20s);
    EXPECT_EQ(probe.out, c.expected) << c.name << "\n" << probe.err;
  }
}

}  // namespace
}  // namespace corvantel::platform
