#pragma once
// The meeting recorder: a child program that records meetings into a recordings folder and takes
// one-line commands on its standard input. Nothing on this platform starts one; what works is the
// stop path (at every shutdown, and when recording is turned off), the recordings-folder rule and
// the two threads around the recordMeetings setting.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.hpp"
#include "platform/child_process.hpp"
#include "platform/unique_fd.hpp"

namespace corvantel::desktop {

// A running recorder: its process (reaped only by whoever takes it out of `Meetings`) and the
// descriptors it keeps besides its input.
struct Recorder {
  platform::ChildProcess process;
  std::vector<platform::UniqueFd> pipes;
};

struct Meetings {
  std::mutex lock;
  // Raised by every stop, so work begun for an older recorder can tell it was stopped.
  std::uint64_t generation = 0;
  // While set, the tray title carries the recording mark.
  std::optional<std::string> recording;
  std::optional<Recorder> recorder;
  platform::UniqueFd recorder_input;  // write end of the recorder's standard input
};

struct MeetingsTimings {
  std::chrono::milliseconds stop_grace{8000};  // after "quit", before SIGKILL
  std::chrono::milliseconds poll_interval{50};
};

// Takes the recorder out, writes "quit" to it and waits up to the grace for it to end, then kills
// it with SIGKILL and reaps it. With nothing running it only raises the generation. Never holds
// the lock while it writes, waits or sleeps.
void stop_meeting_recorder(Meetings& meetings, const MeetingsTimings& timings = {});

// The menu id "stop-recording": "stop" to a running recorder's input; errors are ignored.
void stop_recording(Meetings& meetings);

bool is_recording(Meetings& meetings);

// The recordings folder for a meetingsFolder text and a home folder: trimmed, empty gives
// home/Corvantel/Recordings/Meetings, "~" home, "~/rest" home/rest, anything else itself.
std::filesystem::path recordings_folder(std::string_view meetings_folder_text, const std::string& home);
// The same with HOME (empty when unset).
std::filesystem::path meetings_folder(std::string_view meetings_folder_text);

// Thread body started by setup when recordMeetings is on; nothing watches for meetings here.
void meetings_watch_thread(Meetings& meetings, const std::filesystem::path& recordings);

struct RecordMeetingsServices {
  Meetings* meetings = nullptr;  // required
  std::function<Settings()> load_settings;
  std::function<void(bool record_meetings)> save_record_meetings;
  std::function<void()> refresh_tray;
};

// Thread body started when recordMeetings changes: off stops the recorder; both refresh the tray.
void record_meetings_changed_thread(const RecordMeetingsServices& services, bool record_meetings);

// The menu id "record-meetings": saves the opposite of the stored setting and starts
// `record_meetings_changed_thread` with it.
void toggle_record_meetings(const RecordMeetingsServices& services);

}  // namespace corvantel::desktop
