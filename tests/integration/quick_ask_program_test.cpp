// Quick Ask in the real program on the test display, with the fake agent service: the quickAsk
// shortcut and Control twice, pressed with xdotool.

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "support/display.hpp"
#include "support/process.hpp"
#include "support/program_fixture.hpp"

namespace corvantel {
namespace {

using namespace std::chrono_literals;

constexpr const char* kQuickTitle = "^Ask Corvantel$";

std::string command_output(const std::vector<std::string>& argv) { return test::run_process(argv).out; }

using QuickAskProgram = test::ProgramFixture;

TEST_F(QuickAskProgram, TheShortcutShowsAndHidesQuickAskAndControlTwiceBringsItBack) {
  tree.plan("serve\nsay App: http://127.0.0.1:{port}/?token=s3cret\nwait\n");
  test::TestProcess shell({tree.shell_program().string(), tree.folder("site").string()}, env);
  ASSERT_TRUE(tree.wait_for(1, "http", "GET /?token=s3cret HTTP/1.1", 30s)) << shell.stderr_text();

  // Ctrl+Alt+Space, the default quickAsk shortcut: the host's page in its Quick Ask form.
  ASSERT_EQ(test::run_process({"xdotool", "key", "ctrl+alt+space"}).status.code, 0);
  std::string quick;
  ASSERT_TRUE(test::wait_until([&] { return !(quick = test::find_visible_window(kQuickTitle)).empty(); }, 30s))
      << shell.stderr_text();
  EXPECT_TRUE(tree.wait_for(1, "http", "GET /?token=s3cret&quick=1&session=quick HTTP/1.1", 30s))
      << tree.record(1).summary();

  // As built: 640 x 460, centred on the 1280 x 800 test screen, at least 420 x 300, above other
  // windows and out of the taskbar and the pager.
  const auto geometry = command_output({"xdotool", "getwindowgeometry", quick});
  EXPECT_NE(geometry.find("Position: 320,170"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Geometry: 640x460"), std::string::npos) << geometry;
  const auto properties = command_output({"xprop", "-id", quick, "_NET_WM_STATE", "WM_NORMAL_HINTS"});
  for (const char* expected : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                               "program specified minimum size: 420 by 300"}) {
    EXPECT_NE(properties.find(expected), std::string::npos) << expected << "\n" << properties;
  }

  // Without a window manager the shell's own request gave it the focus. Pressed again while it
  // is focused, the shortcut hides it, and the shortcut's own key grab (which X reports to the
  // window as a focus loss) does not make it come straight back.
  ASSERT_TRUE(test::wait_until([&] { return command_output({"xdotool", "getwindowfocus"}) == quick + "\n"; }, 10s));
  ASSERT_EQ(test::run_process({"xdotool", "key", "ctrl+alt+space"}).status.code, 0);
  ASSERT_TRUE(test::wait_until([&] { return test::find_visible_window(kQuickTitle).empty(); }, 10s));
  std::this_thread::sleep_for(1s);  // long enough for a wrongly started show to land
  EXPECT_TRUE(test::find_visible_window(kQuickTitle).empty()) << "hidden, and it stays hidden";

  // Tapping Control twice brings it back.
  ASSERT_EQ(test::run_process({"xdotool", "keydown", "Control_L", "keyup", "Control_L", "keydown", "Control_L",
                               "keyup", "Control_L"})
                .status.code,
            0);
  EXPECT_TRUE(test::wait_until([&] { return !test::find_visible_window(kQuickTitle).empty(); }, 10s))
      << shell.stderr_text();
  EXPECT_EQ(shell.stderr_text().find("Control twice does not open Quick Ask"), std::string::npos)
      << shell.stderr_text();

  shell.send_signal(SIGTERM);
  auto status = shell.wait_for_exit(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
}

}  // namespace
}  // namespace corvantel
