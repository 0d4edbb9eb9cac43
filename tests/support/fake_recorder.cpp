#include "support/fake_recorder.hpp"

#include "platform/child_process.hpp"

namespace corvantel::test {

bool start_fake_recorder(desktop::Meetings& meetings, OnQuit on_quit, const std::filesystem::path& record) {
  platform::ChildCommand command;
  command.program = "/bin/sh";
  const char* after_quit = on_quit == OnQuit::Exit ? "exit 0" : ":";
  // Ignoring "quit", it sleeps on (as its own process, so a signal to it ends it) once its
  // input is closed.
  command.args = {"-c",
                  std::string("while IFS= read -r line; do printf '%s\\n' \"$line\" >> \"$0\"; "
                              "if [ \"$line\" = quit ]; then ") +
                      after_quit + "; fi; done; exec sleep 600",
                  record.string()};
  auto child = platform::spawn_piped(command);
  if (!child) return false;
  desktop::Recorder recorder;
  recorder.process = std::move(child->process);
  recorder.pipes.push_back(std::move(child->output));
  std::lock_guard lock(meetings.lock);
  meetings.recording = "standup";
  meetings.recorder = std::move(recorder);
  meetings.recorder_input = std::move(child->control);
  return true;
}

}  // namespace corvantel::test
