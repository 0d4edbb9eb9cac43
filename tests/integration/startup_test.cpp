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

  // The status page has drawn when its mark (three overlapping plates in the middle of the
  // window) stands out from the page's background above it.
  std::filesystem::path shot;
  ASSERT_TRUE(test::wait_until(
      [&] {
        shot = test::screenshot("startup-main-window");
        if (shot.empty()) return false;
        auto background = test::pixel_colour(shot, 640, 200);
        auto mark = test::pixel_colour(shot, 605, 370);
        return !background.empty() && !mark.empty() && background != mark;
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
