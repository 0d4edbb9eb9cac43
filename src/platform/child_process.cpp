#include "platform/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace corvantel::platform {
namespace {

ExitStatus decode_wait_status(int raw) {
  ExitStatus status;
  if (WIFEXITED(raw)) status.code = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) status.signal = WTERMSIG(raw);
  return status;
}

std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttributes {
  posix_spawnattr_t attr;
  SpawnAttributes() { posix_spawnattr_init(&attr); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
};

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(std::exchange(other.status_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    pid_ = std::exchange(other.pid_, -1);
    status_ = std::exchange(other.status_, std::nullopt);
  }
  return *this;
}

Result<std::optional<ExitStatus>> ChildProcess::try_wait() {
  if (status_) return status_;
  if (!valid()) return fail("no process");
  int raw = 0;
  pid_t done;
  do {
    done = ::waitpid(pid_, &raw, WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done < 0) return fail(std::strerror(errno));
  if (done == 0) return std::optional<ExitStatus>{};
  status_ = decode_wait_status(raw);
  return status_;
}

Result<std::optional<ExitStatus>> ChildProcess::wait_for(std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  // Without a process descriptor (kernels before 5.3, or a filter that refuses the call) the wait
  // looks again at this interval.
  constexpr auto kFallbackLook = std::chrono::milliseconds(5);

  auto ended = try_wait();
  if (!ended || *ended) return ended;
  // A process descriptor becomes readable when the process ends, so the wait wakes right then.
  UniqueFd process_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= std::chrono::milliseconds::zero()) return try_wait();
    if (process_fd) {
      pollfd readable{process_fd.get(), POLLIN, 0};
      ::poll(&readable, 1, static_cast<int>(left.count()));
    } else {
      std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(left, kFallbackLook));
    }
    ended = try_wait();
    if (!ended || *ended) return ended;
  }
}

std::optional<ExitStatus> ChildProcess::wait() {
  if (status_) return status_;
  if (!valid()) return std::nullopt;
  int raw = 0;
  pid_t done;
  do {
    done = ::waitpid(pid_, &raw, 0);
  } while (done < 0 && errno == EINTR);
  if (done != pid_) return std::nullopt;
  status_ = decode_wait_status(raw);
  return status_;
}

void ChildProcess::send_signal(int signal) const {
  if (valid() && !status_) ::kill(pid_, signal);
}

namespace {

// Spawns `command` with the file actions already set up for its standard streams: every signal at
// its default, an empty mask, no inherited descriptor beyond 0-2, the command's folder and
// environment.
Result<ChildProcess> spawn_with(const ChildCommand& command, FileActions& files, short extra_flags) {
  // Descriptors that other code opened without close-on-exec must not reach a child either.
  posix_spawn_file_actions_addclosefrom_np(&files.actions, 3);
  if (command.cwd) posix_spawn_file_actions_addchdir_np(&files.actions, command.cwd->c_str());

  // The shell ignores SIGPIPE and its threads may block signals; the child gets neither.
  SpawnAttributes attributes;
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attributes.attr, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes.attr, &none);
  posix_spawnattr_setflags(&attributes.attr, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | extra_flags));

  std::vector<std::string> argv;
  argv.push_back(command.program);
  argv.insert(argv.end(), command.args.begin(), command.args.end());
  auto env = environment_block(command);
  auto c_argv = c_strings(argv);
  auto c_env = c_strings(env);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, command.program.c_str(), &files.actions, &attributes.attr, c_argv.data(), c_env.data());
  if (rc != 0) return fail(std::strerror(rc));
  return ChildProcess(pid);
}

}  // namespace

Result<PipedChild> spawn_piped(const ChildCommand& command) {
  int stdin_pipe[2];
  int stderr_pipe[2];
  // Close-on-exec from birth, so a child spawned by another thread meanwhile never inherits them.
  if (::pipe2(stdin_pipe, O_CLOEXEC) != 0) return fail(std::strerror(errno));
  UniqueFd stdin_read(stdin_pipe[0]), stdin_write(stdin_pipe[1]);
  if (::pipe2(stderr_pipe, O_CLOEXEC) != 0) return fail(std::strerror(errno));
  UniqueFd stderr_read(stderr_pipe[0]), stderr_write(stderr_pipe[1]);

  FileActions files;
  posix_spawn_file_actions_adddup2(&files.actions, stdin_read.get(), STDIN_FILENO);
  posix_spawn_file_actions_addopen(&files.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&files.actions, stderr_write.get(), STDERR_FILENO);
  auto process = spawn_with(command, files, 0);
  if (!process) return fail(process.error());

  PipedChild child;
  child.process = std::move(*process);
  child.control = std::move(stdin_write);
  child.output = std::move(stderr_read);
  return child;
}

Result<OutputChild> spawn_with_output(const ChildCommand& command, bool own_session) {
  int stdout_pipe[2];
  if (::pipe2(stdout_pipe, O_CLOEXEC) != 0) return fail(std::strerror(errno));
  UniqueFd read_end(stdout_pipe[0]), write_end(stdout_pipe[1]);

  FileActions files;
  posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files.actions, write_end.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&files.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  auto process = spawn_with(command, files, own_session ? POSIX_SPAWN_SETSID : 0);
  if (!process) return fail(process.error());
  return OutputChild{std::move(*process), std::move(read_end)};
}

bool write_control_line(int fd, std::string_view line) {
  if (fd < 0) return false;
  // Block SIGPIPE for this thread around the write and swallow a pending one, so a child that
  // has gone away shows up as EPIPE whatever the process-wide disposition is.
  sigset_t pipe_only, old_mask;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
  ssize_t written;
  do {
    written = ::write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  const bool broken_pipe = written < 0 && errno == EPIPE;
  if (broken_pipe) {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) == 1) {
      timespec zero{0, 0};
      sigtimedwait(&pipe_only, nullptr, &zero);
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  return written == static_cast<ssize_t>(line.size());
}

}  // namespace corvantel::platform
