#include "hosts/host_watch.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/unicode_text.hpp"
#include "core/language.hpp"
#include "hosts/host_log.hpp"
#include "hosts/host_status.hpp"
#include "hosts/host_stop.hpp"
#include "hosts/line_protocol.hpp"
#include "hosts/page_address.hpp"
#include "hosts/service_launch.hpp"
#include "hosts/status_pacer.hpp"

namespace corvantel::hosts {
namespace {

std::uint64_t now_epoch_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Waits until the output has something to read (or has ended) or `until` comes; false when
// `until` came first.
bool await_output(const platform::UniqueFd& output, StatusPacer::Clock::time_point until) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - StatusPacer::Clock::now());
    if (left.count() <= 0) return false;
    pollfd watched{output.get(), POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
    if (ready > 0) return true;
    // Any other failure is left to the read, which ends the stream as a read error does.
    if (ready < 0 && errno != EINTR) return true;
  }
}

PlaceholderPairs outcome_pairs(const EndOfOutputFacts& facts, const std::string& seconds) {
  return {{"name", facts.name}, {"ended", facts.ended}, {"last", facts.last}, {"seconds", seconds}};
}

class Watch {
 public:
  Watch(RegistryPtr registry, std::string label, std::uint64_t generation,
        std::shared_ptr<std::atomic<bool>> draining, std::shared_ptr<std::atomic<std::int64_t>> running)
      : registry_(std::move(registry)),
        hosts_(*registry_),
        label_(std::move(label)),
        generation_(generation),
        draining_(std::move(draining)),
        running_(std::move(running)),
        pacer_(hosts_.timings.status_push_interval) {}

  void run(platform::UniqueFd output) {
    open_log();
    read_to_end(output);
    output.reset();
    // A status still waiting goes out before the status of the end follows it.
    push_waiting_status();
    if (!stale_) end_of_output();
  }

 private:
  void open_log() {
    std::optional<std::filesystem::path> folder;
    {
      std::lock_guard lock(hosts_.lock);
      auto found = hosts_.entries.find(label_);
      if (found != hosts_.entries.end()) folder = found->second.folder;
    }
    if (!folder) return;
    auto logs = hosts_.services.log_folder ? hosts_.services.log_folder() : std::nullopt;
    if (auto path = host_log_path(logs, label_)) log_ = HostLog::open(*path, *folder);
  }

  void read_to_end(const platform::UniqueFd& output) {
    LineFramer framer;
    std::string buffer(kOutputReadBytes, '\0');
    for (;;) {
      ssize_t got = 0;
      bool quiet = false;
      const bool open = outside_busy(registry_, [&] {
        // A status push that waits goes out when its time comes, even if the service falls silent.
        if (auto due = pacer_.due()) quiet = !await_output(output, *due);
        if (quiet) return;
        do {
          got = ::read(output.get(), buffer.data(), buffer.size());
        } while (got < 0 && errno == EINTR);
      });
      // Once the registry is closing the services may be gone: read on, but only for the child.
      if (!open) stale_ = true;
      if (!quiet && got <= 0) break;
      if (!quiet) {
        for (const auto& line : framer.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
          if (!take_line(line)) return;
        }
      }
      if (pacer_.take_due(StatusPacer::Clock::now())) push_status();
    }
    if (auto last = framer.finish()) take_line(*last);
  }

  // False when the line ends the stream (it is not UTF-8).
  bool take_line(const std::string& line) {
    if (!is_valid_utf8(line)) return false;
    if (log_) log_->write_output_line(line);
    apply(classify_output_line(line), line);
    return true;
  }

  void apply(const OutputLine& kind, const std::string& line) {
    // The two cells belong to the child, not to the entry: a drain that has already taken the
    // child out of its host, and the quit confirmation, still hear the answers.
    if (std::holds_alternative<output::Draining>(kind)) {
      draining_->store(true);
    } else if (auto* running = std::get_if<output::Running>(&kind)) {
      running_->store(running->count);
    } else if (stale_) {
      return;
    } else if (auto* notice = std::get_if<output::Notice>(&kind)) {
      if (hosts_.services.handle_notice) hosts_.services.handle_notice(label_, generation_, notice->json);
    } else if (auto* version = std::get_if<output::Version>(&kind)) {
      std::lock_guard lock(hosts_.lock);
      if (Host* host = current()) host->version = version->version;
    } else if (auto* app = std::get_if<output::App>(&kind)) {
      announce(app->address);
    } else {
      free_text(line);
    }
  }

  // Under the Hosts lock. A watch whose host has moved on stops acting on the entry for good,
  // but goes on reading so its child keeps a reader and its answers reach the cells.
  Host* current() {
    Host* host = hosts_.current(label_, generation_);
    if (host == nullptr) stale_ = true;
    return host;
  }

  bool acceptable(const PageAddress& address) {
    auto decision = hosts_.installed->try_get();
    if (decision && *decision) {
      const bool installed = address.scheme == "http" && address.host == "127.0.0.1" && address.port == **decision;
      if (!installed && log_) log_->write_line(kNotShownLine);
      return installed;
    }
    // The own service's output is outside input (tools it runs print to the same stderr): only
    // a page on this computer may take over the window and its commands.
    const bool local = is_loopback_web_address(address);
    if (!local && log_) log_->write_line(kNotLocalLine);
    return local;
  }

  void announce(const std::string& payload) {
    auto parsed = parse_page_address(payload);
    if (!parsed || !acceptable(*parsed)) return;
    // The last status line goes out as it was, before the host's page replaces the status page.
    push_waiting_status();
    const auto address = parsed->text();
    {
      std::lock_guard lock(hosts_.lock);
      Host* host = current();
      if (host == nullptr) return;
      host->phase = HostPhase::Ready;
      host->page = address;
      host->last_page = address;
      host->attempts = 0;
      if (!host->ready_at) host->ready_at = now_epoch_ms();
    }
    if (hosts_.services.allow_page_origin) hosts_.services.allow_page_origin(address);
    if (!ready_) {
      std::lock_guard lock(hosts_.lock);
      if (current() == nullptr) return;
    }
    show_host_page(hosts_, label_, address);
    if (hosts_.services.update_panel_window) hosts_.services.update_panel_window(address);
    if (hosts_.services.update_quick_window) hosts_.services.update_quick_window(address);
    ready_ = true;
  }

  void free_text(const std::string& line) {
    if (ready_ || is_blank(line)) return;
    last_line_ = shorten_text(line, kStatusLineChars);
    {
      std::lock_guard lock(hosts_.lock);
      if (Host* host = current()) host->message = last_line_;
    }
    if (pacer_.ask(StatusPacer::Clock::now())) push_status();
  }

  // The push reads the host's status as it is now, so a late push never shows an older one.
  void push_status() {
    {
      std::lock_guard lock(hosts_.lock);
      if (hosts_.closed) return;
    }
    push_host_status(hosts_, label_);
  }

  void push_waiting_status() {
    if (pacer_.take_waiting(StatusPacer::Clock::now())) push_status();
  }

  void end_of_output() {
    std::optional<ServiceChild> child;
    {
      std::lock_guard lock(hosts_.lock);
      Host* host = current();
      if (host == nullptr) return;
      child = std::exchange(host->child, std::nullopt);
    }
    std::optional<platform::ExitStatus> status;
    if (child) status = stop_child(std::move(*child), hosts_.timings);

    EndOfOutputFacts facts;
    facts.ended = ended_text(status);
    facts.ready = ready_;
    facts.last = last_line_;
    facts.restart_on_crash = hosts_.restart_on_crash;
    auto name = installed_host_label(hosts_);
    facts.attached = name.has_value();
    facts.name = name.value_or("");

    EndOfOutputOutcome outcome;
    std::filesystem::path folder;
    bool had_last_page = false;
    {
      std::lock_guard lock(hosts_.lock);
      Host* host = current();
      if (host == nullptr) return;
      const auto now = std::chrono::steady_clock::now();
      std::erase_if(host->crashes, [&](auto instant) { return instant <= now - hosts_.timings.crash_window; });
      host->pending = 0;
      host->page.reset();
      facts.recent_crashes = host->crashes.size();
      facts.attempts_before = host->attempts;
      outcome = decide_end_of_output(facts, hosts_.timings);
      host->phase = outcome.phase;
      host->message = outcome.message;
      if (outcome.counts_as_crash) host->crashes.push_back(now);
      if (facts.attached) ++host->attempts;
      folder = host->folder;
      had_last_page = host->last_page.has_value();
    }

    if (outcome.phase == HostPhase::Failed && !(facts.attached && had_last_page && shows_host_page(hosts_, label_))) {
      show_status_page(hosts_, label_);
    }
    push_host_status(hosts_, label_);
    if (hosts_.services.refresh_tray) hosts_.services.refresh_tray();

    if (!outcome.start_again_after) return;
    if (!pause_worker(registry_, *outcome.start_again_after)) return;
    {
      std::lock_guard lock(hosts_.lock);
      if (current() == nullptr) return;
    }
    start_host(registry_, label_, folder, true);
  }

  RegistryPtr registry_;
  HostRegistry& hosts_;
  const std::string label_;
  const std::uint64_t generation_;
  std::shared_ptr<std::atomic<bool>> draining_;
  std::shared_ptr<std::atomic<std::int64_t>> running_;
  std::optional<HostLog> log_;
  bool ready_ = false;
  bool stale_ = false;
  std::string last_line_;
  StatusPacer pacer_;
};

}  // namespace

EndOfOutputOutcome decide_end_of_output(const EndOfOutputFacts& facts, const HostTimings& timings) {
  EndOfOutputOutcome outcome;
  if (!facts.attached) {
    const auto pairs = outcome_pairs(facts, "");
    if (facts.ready && facts.recent_crashes < timings.crash_limit && facts.restart_on_crash) {
      outcome.phase = HostPhase::Starting;
      outcome.message = translate_and_fill(kRestartingText, pairs);
      outcome.counts_as_crash = true;
      outcome.start_again_after = timings.restart_delay;
    } else if (facts.ready) {
      outcome.message = translate_and_fill(kStoppedText, pairs);
    } else {
      outcome.message = std::string(trim_trailing_white_space(translate_and_fill(kStoppedBeforeReadyText, pairs)));
    }
    return outcome;
  }
  const auto seconds = std::to_string(back_off_seconds(timings, facts.attempts_before));
  const auto pairs = outcome_pairs(facts, seconds);
  outcome.start_again_after = back_off_delay(timings, facts.attempts_before);
  if (facts.ready) {
    outcome.phase = HostPhase::Starting;
    outcome.message = translate_and_fill(kConnectionEndedText, pairs);
  } else {
    outcome.message = std::string(trim_trailing_white_space(translate_and_fill(kCouldNotConnectText, pairs))) + " " +
                      translate_and_fill(kTryingAgainText, pairs);
  }
  return outcome;
}

std::string ended_text(const std::optional<platform::ExitStatus>& status) {
  if (!status || !status->exited_normally()) return {};
  return translate_and_fill(kExitCodeText, {{"code", std::to_string(status->code)}});
}

void watch_host(RegistryPtr registry, std::string label, std::uint64_t generation, platform::UniqueFd output,
                std::shared_ptr<std::atomic<bool>> draining, std::shared_ptr<std::atomic<std::int64_t>> running) {
  Watch(std::move(registry), std::move(label), generation, std::move(draining), std::move(running)).run(std::move(output));
}

}  // namespace corvantel::hosts
