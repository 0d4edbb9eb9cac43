#include "desktop/launcher.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include "base/fatal.hpp"
#include "base/file_io.hpp"
#include "platform/appimage_env.hpp"
#include "platform/child_command.hpp"

namespace corvantel::desktop {
namespace {

std::string guarded(const std::string& target) { return target.starts_with("-") ? "./" + target : target; }

std::map<std::string, std::string> own_environment() { return platform::effective_environment({}); }

// The program's path on `path_value`, as execvp would find it; a name with a slash is used as is.
std::optional<std::string> find_program(const std::string& program, const std::string& path_value) {
  if (program.find('/') != std::string::npos) return program;
  std::size_t start = 0;
  while (start <= path_value.size()) {
    std::size_t end = path_value.find(':', start);
    if (end == std::string::npos) end = path_value.size();
    std::string dir = path_value.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) {
      struct stat info {};
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

// Starts `argv` with stdio on /dev/null; the pid, or the start error's text.
Result<pid_t> spawn_quiet(const std::string& path, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env) {
  std::vector<std::string> argv_text;
  argv_text.push_back(path.substr(path.rfind('/') + 1));
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t all_default;
  sigfillset(&all_default);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all_default);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int error = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return fail(std::strerror(error));
  return pid;
}

// The child's reaper: started for a launcher that outlives the search; ends when the child does.
void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    fatal("failed to spawn thread");
  }
}

std::string describe(const LauncherCandidate& c) {
  std::string text = c.program;
  for (const auto& a : c.args) text += " " + a;
  return text;
}

std::string status_text(int status) {
  if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal: " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace

std::vector<LauncherCandidate> launcher_candidates(const std::string& target, bool wsl) {
  std::vector<LauncherCandidate> candidates;
  if (wsl) {
    // The command text is fixed; the target is data in an environment variable that WSLENV
    // forwards to the Windows side, so nothing in it can become PowerShell code.
    LauncherCandidate windows{"powershell.exe",
                              {"-NoProfile", "-NonInteractive", "-Command",
                               std::string("Start-Process -FilePath $env:") + kWslTargetVariable},
                              {{kWslTargetVariable, target}}};
    candidates.push_back(std::move(windows));
  }
  candidates.push_back({"xdg-open", {guarded(target)}, {}});
  candidates.push_back({"gio", {"open", guarded(target)}, {}});
  candidates.push_back({"gnome-open", {guarded(target)}, {}});
  candidates.push_back({"kde-open6", {"--", target}, {}});
  candidates.push_back({"kde-open5", {"--", target}, {}});
  candidates.push_back({"kde-open", {"--", target}, {}});
  return candidates;
}

Result<void> run_launcher_search(const std::vector<LauncherCandidate>& candidates,
                                 const std::map<std::string, std::string>& env, const LauncherTimings& timings) {
  std::optional<std::string> first_failure;
  std::string last_start_error = "no launcher to try";
  auto path_it = env.find("PATH");
  const std::string path_value = path_it == env.end() ? "" : path_it->second;
  for (const auto& candidate : candidates) {
    auto program = find_program(candidate.program, path_value);
    if (!program) {
      last_start_error = std::strerror(ENOENT);
      continue;
    }
    auto child_env = env;
    for (const auto& [name, value] : candidate.extra_env) child_env[name] = value;
    if (candidate.extra_env.contains(kWslTargetVariable)) {
      std::string& forward = child_env["WSLENV"];
      forward = forward.empty() ? kWslTargetVariable : forward + ":" + kWslTargetVariable;
    }
    auto pid = spawn_quiet(*program, candidate.args, child_env);
    if (!pid) {
      last_start_error = pid.error();
      continue;
    }
    auto deadline = std::chrono::steady_clock::now() + timings.settle;
    for (;;) {
      int status = 0;
      pid_t done = ::waitpid(*pid, &status, WNOHANG);
      if (done < 0 && errno == EINTR) continue;
      if (done < 0) return fail(std::strerror(errno));
      if (done == *pid) {
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
        if (!first_failure) first_failure = "Launcher " + describe(candidate) + " failed with " + status_text(status);
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        reap_in_background(*pid);
        return {};
      }
      std::this_thread::sleep_for(timings.poll);
    }
  }
  return fail(first_failure.value_or(last_start_error));
}

bool under_wsl() {
  if (::access("/proc/sys/fs/binfmt_misc/WSLInterop", F_OK) == 0) return true;
  auto release = read_whole_file("/proc/sys/kernel/osrelease");
  const std::string text = release.value_or("");
  return text.find("microsoft") != std::string::npos || text.find("Microsoft") != std::string::npos;
}

Result<void> spawn_detached_xdg_open(const std::string& target) {
  platform::ChildCommand command;
  command.program = "xdg-open";
  command.args = {target};
  platform::clean_appimage_env(command);
  auto env = platform::effective_environment(command);
  auto path_it = env.find("PATH");
  auto program = find_program(command.program, path_it == env.end() ? "" : path_it->second);
  if (!program) return fail(std::strerror(ENOENT));
  auto pid = spawn_quiet(*program, command.args, env);
  if (!pid) return fail(pid.error());
  reap_in_background(*pid);
  return {};
}

Result<void> open_with_desktop(std::string target) {
  if (platform::is_inside_appimage()) return spawn_detached_xdg_open(target);
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) return fail(std::strerror(errno));
  return run_launcher_search(launcher_candidates(target, under_wsl()), own_environment());
}

Result<void> open_external_link(const std::string& target) {
  if (platform::is_inside_appimage()) return spawn_detached_xdg_open(target);
  return run_launcher_search(launcher_candidates(target, under_wsl()), own_environment());
}

}  // namespace corvantel::desktop
