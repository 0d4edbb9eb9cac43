#include "desktop/meetings.hpp"

#include <fcntl.h>
#include <signal.h>

#include <cstdlib>
#include <thread>

#include "base/unicode_text.hpp"
#include "platform/threads.hpp"

namespace corvantel::desktop {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kQuitLine = "quit\n";
constexpr std::string_view kStopLine = "stop\n";
constexpr std::string_view kDefaultRecordings = "Corvantel/Recordings/Meetings";

// A recorder that stopped reading must not hold up the caller (the main thread for "stop", the
// shutdown for "quit"): its input is written without waiting, and a full pipe is a failed write.
void write_without_waiting(int fd, std::string_view line) {
  if (fd < 0) return;
  if (int flags = ::fcntl(fd, F_GETFL); flags >= 0 && (flags & O_NONBLOCK) == 0) {
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
  platform::write_control_line(fd, line);
}

// Polls until the recorder exits or the grace has passed, then kills it; reaps it either way.
void end_recorder(Recorder recorder, const MeetingsTimings& timings) {
  const auto deadline = Clock::now() + timings.stop_grace;
  for (;;) {
    if (Clock::now() >= deadline) {
      if (!recorder.process.status()) recorder.process.send_signal(SIGKILL);
      recorder.process.wait();
      return;
    }
    auto ended = recorder.process.try_wait();
    if (!ended || *ended) return;
    std::this_thread::sleep_for(timings.poll_interval);
  }
}

}  // namespace

void stop_meeting_recorder(Meetings& meetings, const MeetingsTimings& timings) {
  std::optional<Recorder> recorder;
  platform::UniqueFd input;
  {
    std::lock_guard lock(meetings.lock);
    ++meetings.generation;
    meetings.recording.reset();
    recorder = std::exchange(meetings.recorder, std::nullopt);
    input = std::move(meetings.recorder_input);
  }
  if (input) {
    write_without_waiting(input.get(), kQuitLine);
    input.reset();
  }
  // The recorder's remaining descriptors close when it goes out of scope here.
  if (recorder) end_recorder(std::move(*recorder), timings);
}

void stop_recording(Meetings& meetings) {
  // A copy of the input, so the write happens after the lock is released even if a stop takes
  // the recorder out meanwhile.
  platform::UniqueFd input;
  {
    std::lock_guard lock(meetings.lock);
    if (meetings.recorder_input) input.reset(::fcntl(meetings.recorder_input.get(), F_DUPFD_CLOEXEC, 0));
  }
  write_without_waiting(input.get(), kStopLine);
}

bool is_recording(Meetings& meetings) {
  std::lock_guard lock(meetings.lock);
  return meetings.recording.has_value();
}

std::filesystem::path recordings_folder(std::string_view meetings_folder_text, const std::string& home) {
  // Not UTF-8: nothing to trim by Unicode's rules, the text is a path of its own.
  const std::string_view text =
      is_valid_utf8(meetings_folder_text) ? trim_white_space(meetings_folder_text) : meetings_folder_text;
  const std::filesystem::path base(home);
  if (text.empty()) return base / kDefaultRecordings;
  if (text == "~") return base;
  if (text.starts_with("~/")) return base / text.substr(2);
  return std::filesystem::path(text);
}

std::filesystem::path meetings_folder(std::string_view meetings_folder_text) {
  const char* home = std::getenv("HOME");
  return recordings_folder(meetings_folder_text, home != nullptr ? home : "");
}

void meetings_watch_thread(Meetings&, const std::filesystem::path&) {
  // Nothing on this platform watches for meetings or starts a recording: having found the state
  // registered, the thread ends.
}

void record_meetings_changed_thread(const RecordMeetingsServices& services, bool record_meetings) {
  if (record_meetings) {
    // The folder is resolved as a recorder would be started in it; none is started here.
    [[maybe_unused]] auto folder = meetings_folder(services.load_settings().meetings_folder);
  } else {
    stop_meeting_recorder(*services.meetings);
  }
  services.refresh_tray();
}

void toggle_record_meetings(const RecordMeetingsServices& services) {
  const bool record_meetings = !services.load_settings().record_meetings;
  services.save_record_meetings(record_meetings);
  // Ends after the stop path (up to its grace) and the tray refresh.
  platform::spawn_detached([services, record_meetings] { record_meetings_changed_thread(services, record_meetings); });
}

}  // namespace corvantel::desktop
