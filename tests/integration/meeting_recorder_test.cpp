// The meeting recorder's stop path with the product's own 8 s grace, against a fake recorder that
// ignores "quit".

#include <gtest/gtest.h>
#include <signal.h>

#include "desktop/meetings.hpp"
#include "support/fake_recorder.hpp"
#include "support/fake_service_tree.hpp"
#include "support/temp_home.hpp"

namespace corvantel::desktop {
namespace {

using namespace std::chrono_literals;

TEST(MeetingRecorderSlowTest, ARecorderThatIgnoresQuitIsKilledEightSecondsAfterTheStopBegan) {
  ::signal(SIGPIPE, SIG_IGN);
  test::TempHome home;
  Meetings meetings;
  ASSERT_TRUE(test::start_fake_recorder(meetings, test::OnQuit::Ignore, home.root() / "recorder.log"));
  const pid_t pid = meetings.recorder->process.pid();

  const auto started = std::chrono::steady_clock::now();
  stop_meeting_recorder(meetings);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 8s);
  EXPECT_EQ(test::read_file(home.root() / "recorder.log"), "quit\n");
  EXPECT_FALSE(test::process_exists(pid)) << "killed and reaped";
}

}  // namespace
}  // namespace corvantel::desktop
