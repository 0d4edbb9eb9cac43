#include "hosts/installed_host.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "hosts/notices.hpp"
#include "platform/child_process.hpp"
#include "platform/paths.hpp"
#include "platform/threads.hpp"
#include "platform/unique_fd.hpp"

namespace corvantel::hosts {
namespace {

using Clock = std::chrono::steady_clock;
using OneShotText = SetOnce<std::string>;

constexpr std::string_view kWhiteSpace = " \t\n\r\f\v";

bool is_blank(std::string_view text) { return text.find_first_not_of(kWhiteSpace) == std::string_view::npos; }

std::string_view trim(std::string_view text) {
  auto begin = text.find_first_not_of(kWhiteSpace);
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(kWhiteSpace);
  return text.substr(begin, end - begin + 1);
}

// Set and not blank; the value itself is used untrimmed.
std::optional<std::string> usable_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || is_blank(value)) return std::nullopt;
  return std::string(value);
}

bool marker_exists(const std::optional<std::filesystem::path>& path) {
  std::error_code error;
  return path && std::filesystem::exists(*path, error);
}

std::string no_answer_within(std::chrono::milliseconds limit) {
  std::string text(kReasonNoAnswerWithin);
  auto seconds = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
  text.replace(text.find("{seconds}"), std::string_view("{seconds}").size(), seconds);
  return text;
}

InstalledHostDecision refuse(std::string reason) { return {std::nullopt, std::move(reason)}; }

// Reads the probe's output to its end and hands the text over. Text that is not UTF-8 counts as
// empty; a read error keeps what came before it. Started by the probe; ends when the output
// ends, which may be after the decision gave up waiting (the late text is then dropped).
void pipe_reader_thread(platform::UniqueFd output, std::shared_ptr<OneShotText> channel) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(output.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) text.clear();
  channel->set(std::move(text));
}

struct Probe {
  platform::ChildProcess process;
  platform::UniqueFd output;
};

// `program app local` with the shell's own environment and folder; stdin and stderr on nothing.
std::optional<Probe> spawn_probe(const std::filesystem::path& program, std::string& error) {
  // The shell's own environment: the AppImage variables are not removed for this probe.
  auto started = platform::spawn_with_output({program.string(), {"app", "local"}, std::nullopt, {}}, false);
  if (!started) {
    error = started.error();
    return std::nullopt;
  }
  return Probe{std::move(started->process), std::move(started->output)};
}

}  // namespace

InstalledHostMarkers installed_host_markers() {
  InstalledHostMarkers markers;
  std::optional<std::filesystem::path> data_base;
  if (auto data = usable_env("XDG_DATA_HOME")) {
    data_base = std::filesystem::path(*data);
  } else if (auto home = platform::home_dir()) {
    data_base = *home / ".local/share";
  }
  if (data_base) markers.address_file = *data_base / "corvantel" / "app" / "address.json";

  // HOME unchanged here, even empty (a path relative to the working folder), as the unit's
  // own lookup does.
  std::optional<std::filesystem::path> config_base;
  if (auto config = usable_env("XDG_CONFIG_HOME")) {
    config_base = std::filesystem::path(*config);
  } else if (const char* home = std::getenv("HOME")) {
    config_base = std::filesystem::path(home) / ".config";
  }
  if (config_base) markers.unit_file = *config_base / "systemd/user/corvantel-app.service";
  return markers;
}

InstalledHostDecision decide_on_probe_output(std::string_view output) {
  std::optional<Answer> answer;
  while (!answer) {
    auto newline = output.find('\n');
    std::string_view line = output.substr(0, newline);
    if (line.ends_with('\r')) line.remove_suffix(1);
    answer = read_answer(trim(line));
    if (newline == std::string_view::npos) break;
    output.remove_prefix(newline + 1);
  }
  if (!answer) return refuse(std::string(kReasonGaveNoAnswer));
  if (!answer->attach) return refuse(answer->why.value_or(std::string(kReasonNoReasonGiven)));
  if (!answer->port || *answer->port == 0) return refuse(std::string(kReasonNamedNoPort));
  return {answer->port, std::nullopt};
}

InstalledHostDecision run_installed_host_probe(const std::filesystem::path& program, std::chrono::milliseconds limit) {
  std::string error;
  auto probe = spawn_probe(program, error);
  if (!probe) return refuse(std::string(kReasonCouldNotStart) + error);

  auto channel = std::make_shared<OneShotText>();
  // Ends when the probe's output ends (at the latest when it dies of the SIGKILL below).
  auto output = std::make_shared<platform::UniqueFd>(std::move(probe->output));
  platform::spawn_detached([output, channel] { pipe_reader_thread(std::move(*output), channel); });
  auto text = channel->wait_for(limit);
  if (!text) {
    // Ignored once reaped; nothing else can have reaped it, this thread is its only owner.
    probe->process.send_signal(SIGKILL);
  }
  probe->process.wait();
  if (!text) return refuse(no_answer_within(limit));
  return decide_on_probe_output(*text);
}

InstalledHostDecision decide_installed_host(const InstalledHostMarkers& markers, const std::filesystem::path& program,
                                            const InstalledHostTimings& timings) {
  const bool unit_exists = marker_exists(markers.unit_file);
  if (marker_exists(markers.address_file)) return run_installed_host_probe(program, timings.probe_limit);
  if (!unit_exists) return {};

  // The unit is installed but its host has not written its address yet: it may be starting now.
  const auto deadline = Clock::now() + timings.address_wait;
  for (;;) {
    if (marker_exists(markers.address_file)) return run_installed_host_probe(program, timings.probe_limit);
    auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return {};
    std::this_thread::sleep_for(std::min<Clock::duration>(left, timings.address_poll));
  }
}

void local_service_thread(const std::filesystem::path& program, const InstalledHost& cell,
                          const InstalledHostMarkers& markers, const InstalledHostTimings& timings) {
  auto decision = decide_installed_host(markers, program, timings);
  if (decision.reason) {
    std::string line = std::string(kNotAttachingPrefix) + *decision.reason + "\n";
    std::fputs(line.c_str(), stderr);
  }
  cell->set(decision.port);
}

void start_installed_host_decision(const InstalledHost& cell, const std::filesystem::path& service_program,
                                   const InstalledHostTimings& timings) {
  auto markers = installed_host_markers();
  // Started once by setup before Hosts exists; ends when the cell is settled (at most the 5 s
  // wait plus the probe's 10 s and its death).
  platform::spawn_detached(
      [service_program, cell, markers, timings] { local_service_thread(service_program, cell, markers, timings); });
}

}  // namespace corvantel::hosts
