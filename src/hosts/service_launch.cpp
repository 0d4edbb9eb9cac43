#include "hosts/service_launch.hpp"

#include <algorithm>

#include "base/fatal.hpp"
#include "core/language.hpp"
#include "hosts/host_status.hpp"
#include "hosts/host_stop.hpp"
#include "hosts/host_watch.hpp"
#include "hosts/ports.hpp"
#include "platform/appimage_env.hpp"
#include "platform/child_process.hpp"

namespace corvantel::hosts {
namespace {

// Waits for a set-once cell without holding anything; none when the registry closed meanwhile.
template <typename T>
std::optional<T> wait_settled(const RegistryPtr& registry, const SetOnce<T>& cell) {
  for (;;) {
    if (auto value = cell.try_get()) return value;
    if (auto value = cell.wait_for(registry->timings.poll_interval)) return value;
    std::lock_guard lock(registry->lock);
    if (registry->closed) return std::nullopt;
  }
}

struct SpawnFailure {
  std::optional<std::chrono::milliseconds> retry_delay;
  bool had_last_page = false;
  std::filesystem::path folder;
};

void report_spawn_failure(const RegistryPtr& registry, const std::string& label, std::uint64_t generation,
                          bool attached, const std::string& error) {
  HostRegistry& hosts = *registry;
  SpawnFailure failure;
  {
    std::lock_guard lock(hosts.lock);
    Host* host = hosts.current(label, generation);
    if (host == nullptr) return;
    std::string message = translate_and_fill(kCouldNotStartText, {{"error", error}});
    if (attached) {
      const auto before = host->attempts++;
      failure.retry_delay = back_off_delay(hosts.timings, before);
      message += " " + translate_and_fill(kTryingAgainText,
                                          {{"seconds", std::to_string(back_off_seconds(hosts.timings, before))}});
    }
    host->phase = HostPhase::Failed;
    host->message = std::move(message);
    failure.had_last_page = host->last_page.has_value();
    failure.folder = host->folder;
  }
  // An attached host that had shown its page keeps it on screen while it is retried.
  if (!(attached && failure.had_last_page && shows_host_page(hosts, label))) show_status_page(hosts, label);
  push_host_status(hosts, label);
  if (failure.retry_delay) {
    // host_retry_thread: ends after the delay, with or without a new start.
    start_worker(registry, [registry, label, folder = failure.folder, generation, delay = *failure.retry_delay] {
      host_retry_thread(registry, label, folder, generation, delay);
    });
  }
}

}  // namespace

std::string starting_message(const HostRegistry& registry) {
  if (auto name = installed_host_label(registry)) return translate_and_fill(kConnectingText, {{"name", *name}});
  return translate(kStartingText);
}

platform::ChildCommand own_service_command(const std::filesystem::path& program, const std::filesystem::path& folder,
                                           std::optional<std::uint16_t> port, const std::optional<std::string>& path,
                                           std::string_view language_code) {
  platform::ChildCommand command;
  command.program = program.native();
  command.args = {"app", "--no-open", "--edit"};
  if (port) {
    command.args.push_back("--port");
    command.args.push_back(std::to_string(*port));
  }
  command.cwd = folder.native();
  command.env["CORVANTEL_DESKTOP"] = "1";
  if (path) command.env["PATH"] = *path;
  command.env["CORVANTEL_LANGUAGE"] = std::string(language_code);
  return command;
}

platform::ChildCommand attached_command(const std::filesystem::path& program, std::uint16_t port) {
  platform::ChildCommand command;
  command.program = program.native();
  command.args = {"app", "attach", "--port", std::to_string(port)};
  return command;
}

int back_off_seconds(const HostTimings& timings, std::uint64_t attempts_before) {
  const auto last = timings.back_off_seconds.size() - 1;
  return timings.back_off_seconds[std::min<std::uint64_t>(attempts_before, last)];
}

std::chrono::milliseconds back_off_delay(const HostTimings& timings, std::uint64_t attempts_before) {
  return back_off_seconds(timings, attempts_before) * timings.back_off_unit;
}

void host_start_thread(RegistryPtr registry, std::string label, std::filesystem::path folder,
                       std::optional<ServiceChild> old_child, std::shared_ptr<std::mutex> start_lock,
                       std::uint64_t generation) {
  HostRegistry& hosts = *registry;
  auto decision = wait_settled(registry, *hosts.installed);
  if (!decision) {
    if (old_child) stop_child(std::move(*old_child), hosts.timings);
    return;
  }
  const bool attached = decision->has_value();

  // Held from before the old child is finished until after the new one is spawned, so a host
  // never has two children of its own at once.
  std::lock_guard starting(*start_lock);
  if (old_child) {
    if (attached) stop_child(std::move(*old_child), hosts.timings);
    else drain_child(std::move(*old_child), hosts.timings);
  }
  {
    std::lock_guard lock(hosts.lock);
    if (hosts.current(label, generation) == nullptr) return;
  }

  std::optional<std::string> path;
  if (!attached) {
    if (hosts.services.start_login_path_probe) hosts.services.start_login_path_probe();
    auto settled = wait_settled(registry, *hosts.services.login_path);
    if (!settled) return;
    path = *settled;
  }

  const auto message = starting_message(hosts);
  bool stored = false;
  {
    std::lock_guard lock(hosts.lock);
    if (Host* host = hosts.current(label, generation)) {
      host->message = message;
      stored = true;
    }
  }
  if (stored) push_host_status(hosts, label);
  launch_service(registry, label, generation, folder, path);
}

void launch_service(const RegistryPtr& registry, const std::string& label, std::uint64_t generation,
                    const std::filesystem::path& folder, const std::optional<std::string>& path) {
  HostRegistry& hosts = *registry;
  {
    std::lock_guard lock(hosts.lock);
    if (hosts.current(label, generation) == nullptr) return;
  }
  const auto decision = hosts.installed->try_get();
  const bool attached = decision && decision->has_value();
  const auto program = hosts.services.service_program();

  platform::ChildCommand command;
  if (attached) {
    command = attached_command(program, **decision);
  } else {
    auto config = hosts.services.config_folder ? hosts.services.config_folder() : std::nullopt;
    auto ports_file = config ? std::optional(*config / kPortsFileName) : std::nullopt;
    command = own_service_command(program, folder, choose_port(ports_file, folder), path,
                                  language_code(current_language()));
  }
  platform::clean_appimage_env(command);

  auto spawned = platform::spawn_piped(command);
  if (!spawned) {
    report_spawn_failure(registry, label, generation, attached, spawned.error());
    return;
  }
  if (!spawned->output) fatal("piped stderr");

  ServiceChild child{std::move(spawned->process), std::move(spawned->control),
                     std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<std::int64_t>>(-1)};
  auto draining = child.draining;
  auto running = child.running;
  bool stored = false;
  {
    std::lock_guard lock(hosts.lock);
    if (Host* host = hosts.current(label, generation)) {
      host->child = std::move(child);
      stored = true;
    }
  }
  if (!stored) {
    // A newer start owns the host; this child must not outlive its start.
    host_stop_thread(std::move(child), hosts.timings);
    return;
  }
  // host_watch_thread: ends when the child's output ends and the outcome has been handled (a
  // restart or reconnect included).
  auto output = std::make_shared<platform::UniqueFd>(std::move(spawned->output));
  const bool watching = start_worker(registry, [registry, label, generation, output, draining, running] {
    watch_host(registry, label, generation, std::move(*output), draining, running);
  });
  if (!watching) {
    // Closed between the store and the watch: nobody would ever read or end this child.
    std::optional<ServiceChild> orphan;
    {
      std::lock_guard lock(hosts.lock);
      auto found = hosts.entries.find(label);
      if (found != hosts.entries.end() && found->second.generation == generation) {
        orphan = std::exchange(found->second.child, std::nullopt);
      }
    }
    if (orphan) host_stop_thread(std::move(*orphan), hosts.timings);
  }
}

void host_retry_thread(RegistryPtr registry, std::string label, std::filesystem::path folder, std::uint64_t generation,
                       std::chrono::milliseconds delay) {
  if (!pause_worker(registry, delay)) return;
  {
    std::lock_guard lock(registry->lock);
    if (registry->current(label, generation) == nullptr) return;
  }
  start_host(registry, label, folder, true);
}

}  // namespace corvantel::hosts
