#pragma once
// Child processes that the shell supervises: spawned with an explicit argument vector, working
// folder and environment, with stdin as a control pipe, stdout on /dev/null and stderr as a pipe.
//
// Every child has exactly one owner, the `ChildProcess` value, and only that owner reaps it
// (waitpid on its own pid; never waitpid(-1), never a GLib child watch). Dropping a
// `ChildProcess` neither stops nor reaps the child: stopping is always explicit.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/child_command.hpp"
#include "platform/unique_fd.hpp"

namespace corvantel::platform {

struct ExitStatus {
  int code = -1;   // exit code 0..255, or -1 when the child died by a signal
  int signal = 0;  // terminating signal, or 0
  bool exited_normally() const { return signal == 0 && code >= 0; }
};

class ChildProcess {
 public:
  ChildProcess() = default;
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess() = default;

  pid_t pid() const { return pid_; }
  bool valid() const { return pid_ > 0; }
  // Known once a wait has seen the exit.
  std::optional<ExitStatus> status() const { return status_; }

  // Does not block. The exit status when the child has ended, none while it runs; an error when
  // the check itself fails.
  Result<std::optional<ExitStatus>> try_wait();
  // Blocks until the child has ended or `limit` has passed, waking the moment it ends: the exit
  // status, none while it still runs then; an error when the check itself fails.
  Result<std::optional<ExitStatus>> wait_for(std::chrono::milliseconds limit);
  // Blocks until the child has ended; none when waiting fails.
  std::optional<ExitStatus> wait();
  // Ignored once the child is reaped (its pid may belong to someone else by then).
  void send_signal(int signal) const;

 private:
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
};

struct PipedChild {
  ChildProcess process;
  UniqueFd control;  // write end of the child's stdin
  UniqueFd output;   // read end of the child's stderr
};

// Spawns `command.program` with argv[0] = the program path, then `command.args`, in
// `command.cwd` (when set) with `environment_block(command)`. The child starts with every signal
// at its default disposition, an empty signal mask and no descriptor but 0, 1 and 2. The error is
// the system's text for why the spawn failed (missing program, missing working folder, ...).
Result<PipedChild> spawn_piped(const ChildCommand& command);

struct OutputChild {
  ChildProcess process;
  UniqueFd output;  // read end of the child's stdout
};

// A child that answers on stdout (probes): stdin and stderr on the null device, stdout on a pipe,
// the same signal and descriptor hygiene as `spawn_piped`. With `own_session` it starts a new
// session, so it cannot take the launching terminal and its pid names its process group.
Result<OutputChild> spawn_with_output(const ChildCommand& command, bool own_session);

// Writes `line` with one write; false when it could not be written whole (the child closed its
// end or is gone). A closed pipe never raises SIGPIPE in the shell.
bool write_control_line(int fd, std::string_view line);

}  // namespace corvantel::platform
