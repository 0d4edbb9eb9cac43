// Time until a folder window shows the host's page, with a fake service that announces itself at
// once, beside the floor: the same window drawing the shell's status page with no host at all.
// Needs a display (run it under tests/run-with-display.sh).

#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "hosts/host_stop.hpp"
#include "hosts/hosts.hpp"
#include "platform/gtk_window_shell.hpp"
#include "platform/main_thread.hpp"
#include "platform/web_context.hpp"

using namespace corvantel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 5;

bool pump_until(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto until = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > until) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// The fake service laid out where service_executable_for() finds it.
std::filesystem::path fake_tree() {
  auto root = std::filesystem::temp_directory_path() / ("corvantel-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "usr/bin");
  std::filesystem::create_directories(root / "usr/libexec/corvantel");
  std::filesystem::create_directories(root / "folder");
  std::filesystem::create_symlink(CORVANTEL_FAKE_SERVICE, root / "usr/libexec/corvantel/corvantel");
  std::ofstream(root / "usr/libexec/corvantel/plan") << "serve\nsay App: http://127.0.0.1:{port}/\nwait\n";
  return root;
}

}  // namespace

int main() {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  ::signal(SIGPIPE, SIG_IGN);
  platform::bind_main_thread();
  platform::register_scheme(platform::kShellScheme, [](const platform::SchemeRequest&) {
    return platform::SchemeResponse{200, "text/html", "<!doctype html><title>Status</title>", {}};
  });
  const auto root = fake_tree();
  platform::GtkWindowShell shell;

  double floor_ms = 0, host_ms = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::string finished;
    platform::WindowSpec spec;
    spec.label = "floor" + std::to_string(round);
    spec.url = platform::kStatusPageUrl;
    spec.on_load = [&](const std::string&, platform::LoadEvent e, const std::string& url) {
      if (e == platform::LoadEvent::Finished) finished = url;
    };
    auto began = Clock::now();
    shell.create_window(spec);
    pump_until([&] { return !finished.empty(); }, std::chrono::seconds(30));
    floor_ms += std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    shell.close(spec.label);

    finished.clear();
    spec.label = "host" + std::to_string(round);
    hosts::HostServices services;
    services.shell = &shell;
    services.service_program = [&] { return root / "usr/libexec/corvantel/corvantel"; };
    services.config_folder = [&] { return std::optional(root / "config"); };
    services.login_path = std::make_shared<hosts::LoginPathCell>();
    services.login_path->set(std::nullopt);
    auto installed = std::make_shared<hosts::InstalledHostCell>();
    installed->set(std::nullopt);
    hosts::Hosts registry(services, installed, false);
    began = Clock::now();
    shell.create_window(spec);
    hosts::start_host(registry, spec.label, root / "folder", false);
    pump_until([&] { return finished.starts_with("http://127.0.0.1:"); }, std::chrono::seconds(30));
    host_ms += std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    hosts::shutdown_hosts(registry);
    shell.close(spec.label);
  }
  std::printf("floor (window with the status page drawn): %8.1f ms\n", floor_ms / kRounds);
  std::printf("host page drawn (start, announce, navigate): %8.1f ms\n", host_ms / kRounds);
  std::filesystem::remove_all(root);
  return 0;
}
