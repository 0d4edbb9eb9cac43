// The meeting recorder's stop path with a fake recorder, the recordings-folder rule and the
// recordMeetings switch.

#include "desktop/meetings.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "support/fake_recorder.hpp"
#include "support/fake_service_tree.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace corvantel::desktop {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(RecordingsFolder, FollowsTheMeetingsFolderTextWithHomeForTheTilde) {
  struct Case {
    const char* text;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"", "/home/ada", "/home/ada/Corvantel/Recordings/Meetings"},
      {" \t\n", "/home/ada", "/home/ada/Corvantel/Recordings/Meetings"},
      {"~", "/home/ada", "/home/ada"},
      {"~/Rec", "/home/ada", "/home/ada/Rec"},
      {"  /srv/meetings  ", "/home/ada", "/srv/meetings"},
      {"\u00a0~/Rec\u3000", "/home/ada", "/home/ada/Rec"},  // Unicode white space
      {"~user/x", "/home/ada", "~user/x"},
      {"notes/meetings", "/home/ada", "notes/meetings"},
      {"~//srv/x", "/home/ada", "/srv/x"},  // an absolute rest replaces home
      {"", "", "Corvantel/Recordings/Meetings"},
      {"~/Rec", "", "Rec"},
      {"~", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(recordings_folder(c.text, c.home), c.expected) << "'" << c.text << "'";
}

class MeetingRecorder : public testing::Test {
 protected:
  void SetUp() override { ::signal(SIGPIPE, SIG_IGN); }

  std::string record_text() { return test::read_file(home.root() / "recorder.log"); }

  test::TempHome home;
  Meetings meetings;
};

TEST_F(MeetingRecorder, WithNothingRunningAStopOnlyRaisesTheGenerationAndClearsTheRecording) {
  meetings.recording = "standup";
  const auto started = Clock::now();
  stop_meeting_recorder(meetings);
  stop_meeting_recorder(meetings);
  EXPECT_LT(Clock::now() - started, MeetingsTimings{}.stop_grace) << "nothing to wait for";
  EXPECT_EQ(meetings.generation, 2u);
  EXPECT_FALSE(meetings.recording);
  EXPECT_FALSE(is_recording(meetings));
}

TEST_F(MeetingRecorder, ARecorderThatExitsOnQuitIsReapedWithoutWaitingOutTheGrace) {
  ASSERT_TRUE(test::start_fake_recorder(meetings, test::OnQuit::Exit, home.root() / "recorder.log"));
  EXPECT_TRUE(is_recording(meetings));
  const pid_t pid = meetings.recorder->process.pid();

  const auto started = Clock::now();
  stop_meeting_recorder(meetings);  // the product's 8 s grace
  EXPECT_LT(Clock::now() - started, MeetingsTimings{}.stop_grace);
  EXPECT_EQ(record_text(), "quit\n");
  EXPECT_FALSE(test::process_exists(pid)) << "reaped, not left a zombie";
  EXPECT_EQ(meetings.generation, 1u);
  EXPECT_FALSE(meetings.recording);
  EXPECT_FALSE(meetings.recorder);
  EXPECT_FALSE(meetings.recorder_input);
}

TEST_F(MeetingRecorder, ARecorderThatIgnoresQuitIsKilledAfterTheGrace) {
  ASSERT_TRUE(test::start_fake_recorder(meetings, test::OnQuit::Ignore, home.root() / "recorder.log"));
  const pid_t pid = meetings.recorder->process.pid();
  const MeetingsTimings timings{300ms, 20ms};
  const auto started = Clock::now();
  stop_meeting_recorder(meetings, timings);
  EXPECT_GE(Clock::now() - started, timings.stop_grace);
  EXPECT_EQ(record_text(), "quit\n");
  EXPECT_FALSE(test::process_exists(pid)) << "killed and reaped";
}

TEST_F(MeetingRecorder, StopRecordingWritesStopWithoutWaitingForARecorderThatStoppedReading) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  platform::UniqueFd read_end(ends[0]);
  meetings.recorder_input.reset(ends[1]);

  stop_recording(meetings);
  char buffer[64] = {};
  ASSERT_EQ(::read(read_end.get(), buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "stop\n");

  // Fill the pipe as a recorder that no longer reads would leave it, through a second opening
  // of it, so the recorder's own input stays as the shell made it: the line is dropped and the
  // caller (the main thread) goes on instead of blocking.
  platform::UniqueFd filler(
      ::open(("/proc/self/fd/" + std::to_string(meetings.recorder_input.get())).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(filler);
  const std::string block(4096, 'x');
  while (::write(filler.get(), block.data(), block.size()) > 0) {
  }
  while (::write(filler.get(), "x", 1) > 0) {
  }
  stop_recording(meetings);
  std::string drained;
  while (true) {
    ::fcntl(read_end.get(), F_SETFL, O_NONBLOCK);
    ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
    if (n <= 0) break;
    drained.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(drained.find("stop"), std::string::npos) << "a full pipe takes no line";

  stop_meeting_recorder(meetings);
  stop_recording(meetings);  // nothing left to write to
  EXPECT_FALSE(meetings.recorder_input);
}

TEST_F(MeetingRecorder, RecordMeetingsSavesTheOppositeAndTurningItOffStopsTheRecorder) {
  std::atomic<bool> stored{false};
  std::atomic<int> refreshes{0};
  RecordMeetingsServices services;
  services.meetings = &meetings;
  services.load_settings = [&] {
    Settings s;
    s.record_meetings = stored.load();
    return s;
  };
  services.save_record_meetings = [&](bool on) { stored = on; };
  services.refresh_tray = [&] { ++refreshes; };

  toggle_record_meetings(services);
  EXPECT_TRUE(stored.load());
  ASSERT_TRUE(test::wait_until([&] { return refreshes.load() == 1; }, 10s));
  EXPECT_EQ(meetings.generation, 0u) << "turning it on starts nothing and stops nothing";
  EXPECT_FALSE(is_recording(meetings));

  ASSERT_TRUE(test::start_fake_recorder(meetings, test::OnQuit::Exit, home.root() / "recorder.log"));
  toggle_record_meetings(services);
  EXPECT_FALSE(stored.load());
  ASSERT_TRUE(test::wait_until([&] { return refreshes.load() == 2; }, 20s));
  std::lock_guard lock(meetings.lock);
  EXPECT_EQ(meetings.generation, 1u);
  EXPECT_FALSE(meetings.recorder);
  EXPECT_EQ(record_text(), "quit\n");
}

}  // namespace
}  // namespace corvantel::desktop
