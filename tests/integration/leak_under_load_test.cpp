// The shell under load, watched from /proc: the folder window is opened on a folder, its service
// crashes twice and is restarted each time, the window is closed, and all of it again and again.
// Afterwards no service process, descriptor or thread may be left over, and the heap must have
// settled.
//
// The test process is the shell here: it runs the real window shell with WebKit's UI side, the
// host supervision with its workers, and opens and closes the folder window through the same
// functions the program uses (opening a folder, building the main window, closing it). The
// program itself cannot be used: closing its last window ends it.
//
// The measure. The first kWarmUpCycles start what lives for the whole process once (GTK's and
// WebKit's threads and caches, WebKit's network process, the task pool). Then the process's
// threads (/proc/self/task), open descriptors (/proc/self/fd), child processes (/proc/*/stat
// naming this process as parent) and heap in use (mallinfo2: bytes handed out by malloc, mmapped
// blocks included) are the baseline. After kCycles more cycles, each of the first three must come
// back to at most its baseline: waited for, since detached workers and WebKit's web process end
// shortly after the window goes. In every cycle the closed window and its webview must be
// finalized, and every service the test started must be gone and reaped (not even a zombie). The
// heap may grow by at most kHeapSlackPerCycle for each cycle, about eight times the 30 KiB the
// process keeps per cycle with every webview finalized (measured over 40 cycles; WebKit's UI side
// keeps a record of each page it has shown): it catches what a cycle loses in bulk, a page's
// resources or a read buffer per child, while the counts and the finalization catch the rest.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/main_window.hpp"
#include "desktop/recent.hpp"
#include "hosts/host_status.hpp"
#include "hosts/host_stop.hpp"
#include "hosts/hosts.hpp"
#include "platform/gtk_window_shell.hpp"
#include "platform/main_thread.hpp"
#include "platform/web_context.hpp"
#include "support/display.hpp"
#include "support/fake_service_tree.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace corvantel {
namespace {

using namespace std::chrono_literals;

constexpr int kWarmUpCycles = 3;
constexpr int kCycles = 10;
constexpr int kRunsPerCycle = 3;  // two that crash after they announced their page, one that stays
constexpr std::size_t kHeapSlackPerCycle = 256 * 1024;

struct ChildProcessInfo {
  pid_t pid;
  std::string name;
};

// Processes whose parent is this one, from /proc/<pid>/stat ("pid (comm) state ppid ...").
std::vector<ChildProcessInfo> child_processes() {
  std::vector<ChildProcessInfo> children;
  const pid_t self = ::getpid();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == self) children.push_back({std::stoi(name), stat.substr(open + 1, close - open - 1)});
  }
  return children;
}

std::size_t threads_now() {
  std::size_t count = 0;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

// Open descriptors, leaving out files under /proc and /sys: WebKit's memory monitor opens seven
// of them (meminfo, zoneinfo, the cgroup's limits) some seconds into a run and keeps them for the
// process's life, and this count reads /proc/self/fd itself. The shell opens nothing there.
std::size_t descriptors_now() {
  std::size_t count = 0;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string target = std::filesystem::read_symlink(it->path(), error).string();
    if (!target.starts_with("/proc/") && !target.starts_with("/sys/")) ++count;
  }
  return count;
}

struct Usage {
  std::size_t threads = 0;
  std::size_t descriptors = 0;
  std::size_t children = 0;
  std::size_t heap = 0;
};

Usage usage_now() {
  const struct mallinfo2 heap = ::mallinfo2();
  return {threads_now(), descriptors_now(), child_processes().size(), heap.uordblks + heap.hblkhd};
}

std::string describe(const Usage& u) {
  std::ostringstream out;
  out << u.threads << " threads, " << u.descriptors << " descriptors, " << u.children << " child processes, "
      << u.heap / 1024 << " KiB of heap";
  return out.str();
}

std::string descriptor_targets() {
  std::string targets;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    targets += "\n  " + entry.path().filename().string() + " -> " +
               std::filesystem::read_symlink(entry.path(), error).string();
  }
  return targets;
}

std::string thread_names() {
  std::string names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream in(entry.path() / "comm");
    std::string name;
    std::getline(in, name);
    names += " " + name;
  }
  return names;
}

std::string child_names() {
  std::string names;
  for (const auto& child : child_processes()) names += " " + std::to_string(child.pid) + ":" + child.name;
  return names;
}

// Every run of the service: the two first of each cycle announce their page, then die by SIGKILL
// a moment later; the third announces and stays until it is stopped.
std::string plan_for_run(int run) {
  const bool crashes = (run - 1) % kRunsPerCycle != kRunsPerCycle - 1;
  return crashes ? "serve\nsay App: http://127.0.0.1:{port}/\nsleep 200\ndie 9\n"
                 : "serve\nsay App: http://127.0.0.1:{port}/\nwait\n";
}

class LeakUnderLoadSlowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    ::signal(SIGPIPE, SIG_IGN);
    home.apply();
    platform::bind_main_thread();
    platform::register_scheme(platform::kShellScheme, [](const platform::SchemeRequest&) {
      return platform::SchemeResponse{200, "text/html", "<!doctype html><title>Status</title><p>starting", {}};
    });
    for (int run = 1; run <= (kWarmUpCycles + kCycles) * kRunsPerCycle; ++run) tree.plan(run, plan_for_run(run));

    host_services.shell = &shell;
    host_services.service_program = [this] { return tree.service_program(); };
    host_services.config_folder = [this] { return std::optional(home.config_home() / "ai.tessmor.corvantel"); };
    host_services.login_path = std::make_shared<hosts::LoginPathCell>();
    host_services.login_path->set(std::nullopt);
    installed->set(std::nullopt);
    hosts.emplace(host_services, installed, true, test::scaled_host_timings());

    main_window.shell = &shell;
    main_window.shell_record = [this] { return &shell_record; };
    main_window.at_login = &at_login;
    main_window.first_run_window = &first_run;
    main_window.theme_setting = [] { return Theme::Light; };
    main_window.language_choice = [] { return LanguageChoice::En; };
    main_window.start_host = [this](const std::string& label, const std::string& folder) {
      hosts::start_host(*hosts, label, folder, false);
    };
    main_window.save_open_folders = [this] { hosts::save_open_folders(*hosts); };
    main_window.refresh_tray = [] {};
    main_window.send_page_event = [](const std::string&, std::string_view, const std::string&) {};
    main_window.show_window = [this](const std::string& label) { shell.show(label); };

    open_folder.show_error = [](const std::string& message) { ADD_FAILURE() << message; };
    open_folder.rebuild_menu_bar = [] {};
    open_folder.create_main_window = [this](const std::string& folder) {
      return create_main_window(main_window, folder);
    };
    open_folder.send_main_page_event_and_focus = [](std::string_view, const std::string&) {};
    open_folder.show_window = main_window.show_window;

    // What the program does when a window goes: its host is forgotten and its child stopped.
    shell.set_on_window_gone([this](const std::string& label) { hosts::forget_host(*hosts, label); });
  }

  void TearDown() override {
    if (hosts) hosts::shutdown_hosts(*hosts);
  }

  // Opens the folder window as a folder argument does, lets its service crash twice, waits for
  // the third run to be ready, then closes the window and waits for that run to be gone.
  void cycle(int index) {
    const int last_run = (index + 1) * kRunsPerCycle;
    // The opening runs on a worker, as in the program: building the window waits for this thread.
    std::atomic<bool> opened{false};
    std::thread opener([&] {
      desktop::open_folder_thread(open_folder, folder.string());
      opened = true;
    });
    const bool ready = test::pump_until(
        [&] {
          if (!opened || tree.runs() < last_run || !tree.record(last_run).first("port")) return false;
          auto status = hosts::host_status(*hosts, "main");
          return status && status->phase == hosts::HostPhase::Ready && hosts::shows_host_page(*hosts, "main");
        },
        60s);
    opener.join();
    ASSERT_TRUE(ready) << "cycle " << index << ": runs " << tree.runs() << "\n" << tree.record(tree.runs()).summary();
    for (int run = last_run - kRunsPerCycle + 1; run < last_run; ++run) {
      ASSERT_TRUE(tree.record(run).has("exit", "signal 9")) << "run " << run << " did not crash";
    }

    // The window and its webview must be finalized once closed: a reference kept anywhere would
    // keep the page, its web process connection and everything the shell attached to it.
    bool window_gone = false;
    bool webview_gone = false;
    auto mark_gone = +[](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; };
    g_object_weak_ref(G_OBJECT(shell.window_widget("main")), mark_gone, &window_gone);
    g_object_weak_ref(G_OBJECT(shell.webview_widget("main")), mark_gone, &webview_gone);

    shell.close("main");
    const pid_t service = tree.record(last_run).pid();
    ASSERT_TRUE(test::pump_until([&] { return window_gone && webview_gone && !test::process_exists(service); }, 30s))
        << "cycle " << index << ": window finalized " << window_gone << ", webview finalized " << webview_gone
        << ", service " << service << (test::process_exists(service) ? " still there" : " gone");
  }

  // Waits, pumping the main loop, until threads, descriptors and children are back to `baseline`.
  bool settles_to(const Usage& baseline, Usage& now) {
    return test::pump_until(
        [&] {
          now = usage_now();
          return now.threads <= baseline.threads && now.descriptors <= baseline.descriptors &&
                 now.children <= baseline.children;
        },
        30s);
  }

  test::TempHome home;
  test::FakeServiceTree tree;
  std::filesystem::path folder = tree.folder("project");
  platform::GtkWindowShell shell;
  hosts::HostServices host_services;
  std::shared_ptr<hosts::InstalledHostCell> installed = std::make_shared<hosts::InstalledHostCell>();
  std::optional<hosts::Hosts> hosts;
  std::atomic<bool> at_login{false};
  std::atomic<bool> first_run{false};
  Shell shell_record{"", Theme::Light, LanguageChoice::En, false};
  MainWindowServices main_window;
  desktop::OpenFolderServices open_folder;
};

TEST_F(LeakUnderLoadSlowTest, ClosingAndReopeningTheFolderWindowWithCrashingServicesLeavesNothingBehind) {
  for (int i = 0; i < kWarmUpCycles; ++i) ASSERT_NO_FATAL_FAILURE(cycle(i));
  Usage baseline;
  ASSERT_TRUE(settles_to(usage_now(), baseline));
  baseline = usage_now();
  const std::string baseline_descriptors = descriptor_targets();
  const std::string baseline_threads = thread_names();

  for (int i = kWarmUpCycles; i < kWarmUpCycles + kCycles; ++i) ASSERT_NO_FATAL_FAILURE(cycle(i));

  Usage end;
  EXPECT_TRUE(settles_to(baseline, end)) << "after warm-up: " << describe(baseline) << "\nat the end:    "
                                         << describe(end) << "\nchildren:" << child_names()
                                         << "\ndescriptors after warm-up:" << baseline_descriptors
                                         << "\ndescriptors at the end:" << descriptor_targets()
                                         << "\nthreads after warm-up:" << baseline_threads
                                         << "\nthreads at the end:" << thread_names();
  for (int run = 1; run <= tree.runs(); ++run) {
    EXPECT_FALSE(test::process_exists(tree.record(run).pid())) << "service run " << run << " was not reaped";
  }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // The sanitizers' allocators keep freed memory in quarantine; their own leak check stands in.
  EXPECT_LE(end.heap, baseline.heap + kCycles * kHeapSlackPerCycle)
      << "after warm-up: " << describe(baseline) << "\nat the end:    " << describe(end);
#endif
  std::printf("after warm-up: %s\nat the end:    %s\n", describe(baseline).c_str(), describe(end).c_str());
}

}  // namespace
}  // namespace corvantel
