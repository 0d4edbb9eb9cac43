// Wall time from exec to the first frame drawn after the page loaded: the shell on its own page,
// side by side with a bare WebKitGTK window loading the same page (the floor). Runs need a
// display; scripts/bench.sh provides a private one.
//
// Usage: startup_bench <corvantel-desktop> <bare_webview> [runs]

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/file_io.hpp"
#include "figures.hpp"

extern char** environ;

namespace {

long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Starts `program` with a fresh HOME, waits for its first-frame line, stops it. Milliseconds from
// just before exec to that frame, or none when it never came within 30 s.
std::optional<double> one_run(const std::string& program) {
  const corvantel::TemporaryFolder home_folder("corvantel-bench");
  if (home_folder.path().empty()) return std::nullopt;
  const std::string home = home_folder.path().string();
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    if (entry.starts_with("HOME=") || entry.starts_with("XDG_")) continue;
    env_strings.push_back(entry);
  }
  env_strings.push_back(std::string("HOME=") + home);
  env_strings.push_back("CORVANTEL_REPORT_FIRST_FRAME=1");
  std::vector<char*> env;
  for (auto& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program_copy = program;
  char* argv[] = {program_copy.data(), nullptr};

  pid_t pid = -1;
  long long started = monotonic_ns();
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (rc != 0) {
    close(pipe_fds[0]);
    return std::nullopt;
  }

  std::optional<double> result;
  FILE* err = fdopen(pipe_fds[0], "r");
  char line[512];
  const std::string marker = "corvantel: first-frame ";
  alarm(30);  // a run that never draws ends the read with EINTR
  while (fgets(line, sizeof line, err) != nullptr) {
    std::string text(line);
    if (text.starts_with(marker)) {
      long long frame = std::atoll(text.c_str() + marker.size());
      result = static_cast<double>(frame - started) / 1e6;
      break;
    }
  }
  alarm(0);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  fclose(err);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <corvantel-desktop> <bare_webview> [runs]\n", argv[0]);
    return 2;
  }
  signal(SIGALRM, [](int) {});
  int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
  std::vector<double> shell, bare;
  // Interleaved, so drift in machine load touches both sides alike.
  for (int i = 0; i < runs; ++i) {
    if (auto ms = one_run(argv[2])) bare.push_back(*ms);
    if (auto ms = one_run(argv[1])) shell.push_back(*ms);
  }
  if (shell.empty() || bare.empty()) {
    std::fprintf(stderr, "startup: no first frame seen (shell %zu, bare %zu runs)\n", shell.size(), bare.size());
    return 1;
  }
  double s = corvantel::bench::median(shell), b = corvantel::bench::median(bare);
  std::printf("startup to first frame (median of %d runs)\n", runs);
  std::printf("  %-28s %8.1f ms\n", "corvantel-desktop", s);
  std::printf("  %-28s %8.1f ms   (floor)\n", "bare WebKitGTK window", b);
  std::printf("  %-28s %8.2f x\n", "ratio shell / floor", s / b);
  return 0;
}
