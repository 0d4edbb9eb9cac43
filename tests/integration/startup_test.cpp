// The real program under the test display: it opens its window on the shell's own page and
// leaves cleanly when asked to.

#include <gtest/gtest.h>
#include <signal.h>

#include "support/display.hpp"
#include "support/process.hpp"
#include "support/screen_image.hpp"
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
  // window) stands out from the page's background above it. The mark sits higher once a failure
  // shows under it, so its whole column is looked at, down to just above the folder's name.
  std::filesystem::path shot;
  ASSERT_TRUE(test::wait_until(
      [&] {
        shot = test::screenshot("startup-main-window");
        const auto image = shot.empty() ? std::nullopt : test::ScreenImage::load(shot);
        if (!image) return false;
        const auto background = image->colour(640, 200);
        if (background.empty()) return false;
        for (int y = 290; y <= 400; y += 2) {
          if (image->colour(600, y) != background) return true;
        }
        return false;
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
