// The real program under the test display: it opens its window on the shell's own page and
// leaves cleanly when asked to.

#include <gtest/gtest.h>
#include <signal.h>

#include "support/display.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace corvantel {
namespace {

using namespace std::chrono_literals;

TEST(Startup, OpensTheMainWindowOnTheShellPageAndQuitsCleanlyOnSigterm) {
  test::TempHome home;
  test::TestProcess shell({CORVANTEL_BINARY}, home.environment());

  std::string window;
  ASSERT_TRUE(test::wait_until([&] { return !(window = test::find_visible_window("^Corvantel$")).empty(); }, 30s))
      << shell.stderr_text();

  // The page has drawn when the window shows the page's own background instead of the
  // toolkit's default: sample a point above the page's centred text.
  std::filesystem::path shot;
  ASSERT_TRUE(test::wait_until(
      [&] {
        shot = test::screenshot("startup-main-window");
        return !shot.empty() && test::pixel_colour(shot, 640, 200) == "#0A0A0A";
      },
      30s))
      << "last screenshot: " << shot << "\n" << shell.stderr_text();

  shell.send_signal(SIGTERM);
  auto status = shell.wait_for_exit(10s);
  ASSERT_TRUE(status.has_value()) << "the shell did not exit after SIGTERM";
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(status->signal, 0);
}

}  // namespace
}  // namespace corvantel
