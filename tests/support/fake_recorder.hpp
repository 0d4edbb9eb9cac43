#pragma once
// A small stand-in for the meeting recorder: a shell script that appends every line of its input
// to a record file and, on "quit", either exits or ignores it (and then never ends by itself).

#include <filesystem>

#include "desktop/meetings.hpp"

namespace corvantel::test {

enum class OnQuit { Exit, Ignore };

// Starts the recorder and puts it into `meetings` as a running recording ("standup"), with its
// input and its stderr pipe. False when it could not be started.
bool start_fake_recorder(desktop::Meetings& meetings, OnQuit on_quit, const std::filesystem::path& record);

}  // namespace corvantel::test
