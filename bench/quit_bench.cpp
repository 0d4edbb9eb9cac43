// Quitting with the folder window's service idle: from Ctrl+Q pressed to the shell's process gone,
// side by side with the floor, the same service child stopped directly ("Stop:" and SIGTERM, then
// a blocking wait for its exit), which is the least any quit has to wait for. Both sides run the
// fake service with the same plan, started the same way. Needs a display (scripts/bench.sh gives
// one); the key press goes through XTest, so no helper program runs inside the measured span.
//
// Usage: quit_bench [runs] [program]   (the program defaults to this build's corvantel-desktop)

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/file_io.hpp"

#include "figures.hpp"
#include "platform/child_process.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using namespace corvantel;

constexpr auto kReadyLimit = 30s;
// After the page loaded: long enough for the window and the page to go quiet.
constexpr auto kSettle = 500ms;

double monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The program beside the fake service, where the shell looks for its service; a home and a
// folder to open. Removed with the object.
const char* g_program = CORVANTEL_PROGRAM;

struct Tree {
  TemporaryFolder folder{"corvantel-quit-bench"};
  fs::path root = folder.path();
  Tree() {
    if (root.empty()) {
      std::fprintf(stderr, "quit_bench: no temporary folder: %s\n", folder.error().c_str());
      std::exit(1);
    }
    fs::create_directories(root / "usr/bin");
    fs::create_directories(root / "usr/libexec/corvantel");
    fs::create_directories(root / "home");
    fs::create_directories(root / "folder");
    fs::copy_file(g_program, shell());
    fs::create_symlink(CORVANTEL_FAKE_SERVICE, service());
  }
  fs::path shell() const { return root / "usr/bin/corvantel-desktop"; }
  fs::path service() const { return root / "usr/libexec/corvantel/corvantel"; }
  // What the first run of the service recorded ("key<TAB>value" lines).
  std::string record() const {
    std::ifstream in(root / "usr/libexec/corvantel/record.1");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool wait_for_record(const std::string& line_start) const {
    const auto until = std::chrono::steady_clock::now() + kReadyLimit;
    while (std::chrono::steady_clock::now() < until) {
      const std::string text = "\n" + record();
      if (text.find("\n" + line_start) != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

std::vector<std::string> environment_with_home(const fs::path& home) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    if (entry.starts_with("HOME=") || entry.starts_with("XDG_")) continue;
    env.push_back(entry);
  }
  env.push_back("HOME=" + home.string());
  env.push_back("XDG_SESSION_TYPE=x11");
  return env;
}

std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

void press_control_q(Display* display) {
  const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
  const KeyCode q = XKeysymToKeycode(display, XK_q);
  XTestFakeKeyEvent(display, control, True, CurrentTime);
  XTestFakeKeyEvent(display, q, True, CurrentTime);
  XTestFakeKeyEvent(display, q, False, CurrentTime);
  XTestFakeKeyEvent(display, control, False, CurrentTime);
  XFlush(display);
}

// The shell on a folder, its service ready and its page loaded; then Ctrl+Q. Milliseconds from
// the key press to the shell's exit, or none when a step did not happen in time.
std::optional<double> quit_once(Display* display) {
  Tree tree;
  auto env = environment_with_home(tree.root / "home");
  std::vector<std::string> argv = {tree.shell().string(), (tree.root / "folder").string()};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  auto c_argv = c_strings(argv);
  auto c_env = c_strings(env);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, c_argv.data(), c_env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::nullopt;

  std::optional<double> result;
  if (tree.wait_for_record("http\tGET / ")) {
    std::this_thread::sleep_for(kSettle);
    // The window takes the keys once focused; without a window manager only xdotool does that.
    const std::string focus =
        "xdotool search --sync --onlyvisible --name '^Corvantel$' windowfocus --sync >/dev/null 2>&1";
    if (std::system(focus.c_str()) == 0) {
      const double pressed = monotonic_ms();
      press_control_q(display);
      int status = 0;
      if (::waitpid(pid, &status, 0) == pid) {
        result = monotonic_ms() - pressed;
        pid = -1;
      }
    }
  }
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  return result;
}

// The floor: the same service started as the shell starts it, ready, then stopped directly.
std::optional<double> stop_directly_once() {
  Tree tree;
  platform::ChildCommand command;
  command.program = tree.service().string();
  command.args = {"app", "--no-open", "--edit", "--port", "0"};
  command.cwd = tree.root / "folder";
  auto child = platform::spawn_piped(command);
  if (!child) return std::nullopt;
  std::optional<double> result;
  if (tree.wait_for_record("port\t")) {
    std::this_thread::sleep_for(kSettle);
    const double started = monotonic_ms();
    platform::write_control_line(child->control.get(), "Stop:\n");
    child->process.send_signal(SIGTERM);
    if (child->process.wait()) result = monotonic_ms() - started;
  }
  child->process.send_signal(SIGKILL);
  child->process.wait();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  if (argc > 2) g_program = argv[2];
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "quit: no display\n");
    return 1;
  }
  std::vector<double> shell, floor;
  // Interleaved, so drift in machine load touches both sides alike.
  for (int i = 0; i < runs; ++i) {
    if (auto ms = stop_directly_once()) floor.push_back(*ms);
    if (auto ms = quit_once(display)) shell.push_back(*ms);
  }
  XCloseDisplay(display);
  if (shell.empty() || floor.empty()) {
    std::fprintf(stderr, "quit: no measurement (shell %zu, floor %zu runs)\n", shell.size(), floor.size());
    return 1;
  }
  const double s = bench::median(shell), f = bench::median(floor);
  std::printf("quit with the service idle, Ctrl+Q to process gone (median of %zu runs)\n", shell.size());
  std::printf("  %-34s %8.1f ms\n", "corvantel-desktop", s);
  std::printf("  %-34s %8.1f ms   (floor)\n", "service stopped directly", f);
  std::printf("  %-34s %8.1f ms   (goal: at most 150)\n", "shell above floor", s - f);
  return 0;
}
