#include "support/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "support/temp_home.hpp"

extern char** environ;

namespace corvantel::test {
namespace {

std::vector<std::string> merged_environment(const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : extra) env[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

ExitStatus decode(int raw) {
  ExitStatus s;
  if (WIFEXITED(raw)) s.code = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) s.signal = WTERMSIG(raw);
  return s;
}

}  // namespace

TestProcess::TestProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra_env,
                         const std::filesystem::path& cwd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (out_dir_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (out_dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  // Children start with default dispositions even though the test process may ignore SIGPIPE.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  auto args = argv;
  auto env = merged_environment(extra_env);
  auto c_args = c_strings(args);
  auto c_env = c_strings(env);
  int rc = posix_spawnp(&pid_, c_args[0], &actions, &attr, c_args.data(), c_env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
}

TestProcess::~TestProcess() {
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
  }
}

void TestProcess::send_signal(int signal) const {
  if (!status_) ::kill(pid_, signal);
}

std::optional<ExitStatus> TestProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int raw = 0;
    pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      status_ = decode(raw);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string TestProcess::stdout_text() const { return read_file(out_dir_ / "stdout"); }
std::string TestProcess::stderr_text() const { return read_file(out_dir_ / "stderr"); }

Finished run_process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra_env,
                     std::chrono::milliseconds timeout) {
  TestProcess process(argv, extra_env);
  auto status = process.wait_for_exit(timeout);
  Finished finished;
  if (status) finished.status = *status;
  finished.out = process.stdout_text();
  finished.err = process.stderr_text();
  return finished;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

std::filesystem::path screenshot(const std::string& name) {
  std::filesystem::path dir = CORVANTEL_TEST_OUTPUT_DIR;
  std::filesystem::create_directories(dir);
  auto path = dir / (name + ".png");
  auto result = run_process({"import", "-silent", "-window", "root", path.string()}, {}, std::chrono::seconds(20));
  if (result.status.code != 0) return {};
  return path;
}

std::string pixel_colour(const std::filesystem::path& png, int x, int y) {
  char format[64];
  std::snprintf(format, sizeof format, "%%[hex:p{%d,%d}]", x, y);
  auto result = run_process({"convert", png.string(), "-format", format, "info:"}, {}, std::chrono::seconds(20));
  if (result.status.code != 0 || result.out.size() < 6) return {};
  return "#" + result.out.substr(0, 6);
}

}  // namespace corvantel::test
