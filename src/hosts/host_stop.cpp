#include "base/file_io.hpp"
#include "hosts/host_stop.hpp"

#include <fcntl.h>
#include <signal.h>

#include <system_error>
#include <thread>
#include <vector>

#include "base/fatal.hpp"
#include "hosts/line_protocol.hpp"
#include "platform/threads.hpp"

namespace corvantel::hosts {
namespace {

using Clock = std::chrono::steady_clock;

// Threads joined by their starter: a failure to start one is a broken invariant.
std::thread joined_thread(std::function<void()> body) {
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
}

// Replaced through a temporary file in the same folder; failures are ignored.
void write_list_file(const std::filesystem::path& path, const std::string& content) {
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  [[maybe_unused]] auto replaced = replace_file(path, content);
}

}  // namespace

std::optional<platform::ExitStatus> stop_child(ServiceChild child, const HostTimings& timings) {
  if (child.control) {
    platform::write_control_line(child.control.get(), kStopLine);
    child.control.reset();
  }
  if (auto ended = child.process.try_wait(); ended && *ended) return *ended;
  child.process.send_signal(SIGTERM);
  if (auto ended = child.process.wait_for(timings.stop_grace); ended && *ended) return *ended;
  child.process.send_signal(SIGKILL);
  return child.process.wait();
}

void drain_child(ServiceChild child, const HostTimings& timings) {
  if (auto ended = child.process.try_wait(); !ended || *ended) return;
  if (!child.control || !platform::write_control_line(child.control.get(), kDrainLine)) {
    stop_child(std::move(child), timings);
    return;
  }
  const auto deadline = Clock::now() + timings.drain_timeout;
  while (Clock::now() < deadline) {
    if (child.draining && child.draining->load()) {
      child.control.reset();
      // Ended when the child exits by itself, which may be after the shell has gone.
      platform::spawn_detached(
          [process = std::make_shared<platform::ChildProcess>(std::move(child.process))]() mutable {
            child_reaper_thread(std::move(*process));
          });
      return;
    }
    if (auto ended = child.process.try_wait(); !ended || *ended) return;
    std::this_thread::sleep_for(timings.poll_interval);
  }
  stop_child(std::move(child), timings);
}

void child_reaper_thread(platform::ChildProcess process) { process.wait(); }

void host_stop_thread(ServiceChild child, const HostTimings& timings) {
  // Ended when the child has been stopped and reaped (at most the stop grace and a final wait).
  auto box = std::make_shared<ServiceChild>(std::move(child));
  platform::spawn_detached([box, timings] { stop_child(std::move(*box), timings); });
}

void stop_all_hosts(Hosts& hosts) {
  auto& registry = *hosts.registry();
  if (installed_host_label(registry)) return;
  std::vector<ServiceChild> children;
  {
    std::lock_guard lock(registry.lock);
    for (auto& [label, host] : registry.entries) {
      host.generation = ++registry.generation;
      if (host.child) children.push_back(std::move(*std::exchange(host.child, std::nullopt)));
    }
  }
  std::vector<std::thread> drains;
  for (auto& child : children) {
    drains.push_back(joined_thread([&child, &registry] { drain_child(std::move(child), registry.timings); }));
  }
  for (auto& drain : drains) drain.join();
}

void shutdown_hosts(Hosts& hosts) {
  auto& registry = *hosts.registry();
  const bool first = registry.services.begin_shutdown ? registry.services.begin_shutdown()
                                                      : !registry.own_shutdown_flag.exchange(true);
  if (!first) return;
  save_open_folders(hosts);
  if (registry.services.stop_meeting_recorder) registry.services.stop_meeting_recorder();
  std::vector<ServiceChild> children;
  {
    std::lock_guard lock(registry.lock);
    while (!registry.entries.empty()) {
      auto node = registry.entries.extract(registry.entries.begin());
      if (auto child = take_host_entry({std::move(node.key()), std::move(node.mapped())})) {
        children.push_back(std::move(*child));
      }
    }
  }
  std::vector<std::thread> stops;
  for (auto& child : children) {
    stops.push_back(joined_thread([&child, &registry] { stop_child(std::move(child), registry.timings); }));
  }
  for (auto& stop : stops) stop.join();
}

std::vector<std::shared_ptr<std::atomic<std::int64_t>>> ask_running_counts(Hosts& hosts) {
  auto& registry = *hosts.registry();
  std::vector<std::pair<platform::UniqueFd, std::shared_ptr<std::atomic<std::int64_t>>>> asked;
  {
    std::lock_guard lock(registry.lock);
    for (auto& [label, host] : registry.entries) {
      if (!host.child || !host.child->control) continue;
      host.child->running->store(-1);
      // A duplicate of the pipe end, so the write happens after the lock is released even if
      // the child is taken out and ended meanwhile.
      platform::UniqueFd copy(::fcntl(host.child->control.get(), F_DUPFD_CLOEXEC, 0));
      if (copy) asked.emplace_back(std::move(copy), host.child->running);
    }
  }
  std::vector<std::shared_ptr<std::atomic<std::int64_t>>> cells;
  for (auto& [control, running] : asked) {
    if (platform::write_control_line(control.get(), kRunningLine)) cells.push_back(running);
  }
  return cells;
}

void save_open_folders(const Hosts& hosts) {
  const auto& registry = *hosts.registry();
  auto folder = registry.services.config_folder ? registry.services.config_folder() : std::nullopt;
  if (!folder) return;
  std::string content;
  for (const auto& summary : list_hosts(hosts)) {
    if (!content.empty()) content += '\n';
    content += summary.folder.native();
  }
  write_list_file(*folder / kOpenFoldersFileName, content);
}

}  // namespace corvantel::hosts
