// Output lines through the watch loop (frame, classify, mask, log), in lines per second, beside
// the floor of reading the same bytes from a pipe and doing nothing with them.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "bench/null_window_shell.hpp"
#include "hosts/host_watch.hpp"
#include "hosts/hosts.hpp"
#include "hosts/line_protocol.hpp"

using namespace corvantel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kLines = 400000;

std::string sample_output() {
  std::string text;
  for (int i = 0; i < kLines; ++i) {
    switch (i % 4) {
      case 0: text += "GET /api/session?token=abcdef0123456789&page=" + std::to_string(i) + " 200\n"; break;
      case 1: text += "Running: " + std::to_string(i % 7) + "\n"; break;
      case 2: text += "indexing src/module_" + std::to_string(i) + ".cpp\r\n"; break;
      default: text += "Version: 0.9.209\n"; break;
    }
  }
  return text;
}

// Writes `text` into a pipe on a thread and returns the read end.
platform::UniqueFd feed(const std::string& text, std::thread& writer) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
  writer = std::thread([fd = fds[1], &text] {
    std::size_t done = 0;
    while (done < text.size()) {
      auto n = ::write(fd, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  return platform::UniqueFd(fds[0]);
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
  const auto text = sample_output();
  auto logs = std::filesystem::temp_directory_path() / ("corvantel-bench-" + std::to_string(::getpid()));

  std::thread writer;
  auto began = Clock::now();
  {
    auto fd = feed(text, writer);
    std::string buffer(hosts::kOutputReadBytes, '\0');
    while (::read(fd.get(), buffer.data(), buffer.size()) > 0) {
    }
  }
  writer.join();
  const double floor = seconds(Clock::now() - began);

  bench::NullWindowShell shell;
  hosts::HostServices services;
  services.shell = &shell;
  services.log_folder = [&] { return std::optional(logs); };
  services.login_path = std::make_shared<hosts::LoginPathCell>();
  // Never settled: the start waits, so the registry has the entry without a child.
  auto installed = std::make_shared<hosts::InstalledHostCell>();
  hosts::Hosts registry(services, installed, false);
  hosts::start_host(registry, "main", "/bench/folder", false);

  auto fd = feed(text, writer);
  began = Clock::now();
  hosts::watch_host(registry.registry(), "main", 1, std::move(fd), std::make_shared<std::atomic<bool>>(false),
                    std::make_shared<std::atomic<std::int64_t>>(-1));
  const double watched = seconds(Clock::now() - began);
  writer.join();

  std::printf("output lines: %d (%zu bytes)\n", kLines, text.size());
  std::printf("floor (pipe read only):          %10.0f lines/s\n", kLines / floor);
  std::printf("watch loop (frame, classify, mask, log): %10.0f lines/s\n", kLines / watched);
  std::filesystem::remove_all(logs);
  return 0;
}
