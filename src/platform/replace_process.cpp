#include "platform/replace_process.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace corvantel::platform {
namespace {

// The disposition as the kernel takes it. The C library refuses to touch the two real-time
// signals it reserves for its threads, yet a parent that spawned us with posix_spawn leaves them
// ignored; right before exec nothing of this process needs them any more.
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  unsigned long mask;
};

// The new program must not inherit what the shell or its parent set: ignored signals (SIGPIPE,
// SIGINT of a background job) and a blocked mask would silently change how it behaves.
void restore_default_signals() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    KernelSigaction action{SIG_DFL, 0, nullptr, 0};
    ::syscall(SYS_rt_sigaction, sig, &action, nullptr, sizeof action.mask);
  }
  sigset_t empty;
  sigemptyset(&empty);
  ::sigprocmask(SIG_SETMASK, &empty, nullptr);
}

}  // namespace

std::string replace_process(const ChildCommand& command) {
  std::vector<std::string> argv_strings;
  argv_strings.push_back(command.program);
  argv_strings.insert(argv_strings.end(), command.args.begin(), command.args.end());
  std::vector<std::string> env_strings = environment_block(command);
  std::vector<char*> argv_ptrs;
  for (auto& s : argv_strings) argv_ptrs.push_back(s.data());
  argv_ptrs.push_back(nullptr);
  std::vector<char*> env_ptrs;
  for (auto& s : env_strings) env_ptrs.push_back(s.data());
  env_ptrs.push_back(nullptr);

  restore_default_signals();
  ::execve(command.program.c_str(), argv_ptrs.data(), env_ptrs.data());
  return std::strerror(errno);
}

}  // namespace corvantel::platform
