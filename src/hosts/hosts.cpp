#include "hosts/hosts.hpp"

#include <glib.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "base/fatal.hpp"
#include "base/unicode_text.hpp"
#include "core/language.hpp"
#include "hosts/folder_path.hpp"
#include "hosts/host_status.hpp"
#include "hosts/host_stop.hpp"
#include "hosts/login_path.hpp"
#include "hosts/page_address.hpp"
#include "hosts/service_executable.hpp"
#include "hosts/service_launch.hpp"
#include "platform/paths.hpp"
#include "platform/threads.hpp"

namespace corvantel::hosts {
namespace {

constexpr const char* kInstalledHostName = "this computer's host";

std::optional<std::filesystem::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::filesystem::path(home);
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return std::filesystem::path(entry->pw_dir);
  }
  return std::nullopt;
}

// Full Unicode lower-casing of the folder's display name, compared as bytes.
std::string sort_key(const std::filesystem::path& folder) {
  const auto name = folder_display_name(folder);
  gchar* lowered = g_utf8_strdown(name.c_str(), static_cast<gssize>(name.size()));
  std::string key(lowered);
  g_free(lowered);
  return key;
}

HostServices with_program(HostServices services) {
  if (!services.service_program) services.service_program = [] { return service_executable(); };
  return services;
}

}  // namespace

std::string_view phase_name(HostPhase phase) {
  switch (phase) {
    case HostPhase::Starting: return "starting";
    case HostPhase::Ready: return "ready";
    case HostPhase::Failed: return "failed";
  }
  fatal("host phase");
}

HostServices default_host_services(platform::WindowShell& shell) {
  HostServices services;
  services.shell = &shell;
  services.service_program = [] { return service_executable(); };
  services.config_folder = [] { return platform::app_config_dir(); };
  services.log_folder = [] { return platform::app_log_dir(); };
  services.start_login_path_probe = [] { start_login_path_probe(); };
  services.login_path = login_path_value();
  return services;
}

HostRegistry::HostRegistry(HostServices services_, InstalledHost installed_, bool restart_on_crash_,
                           HostTimings timings_)
    : services(with_program(std::move(services_))),
      installed(std::move(installed_)),
      restart_on_crash(restart_on_crash_),
      timings(timings_) {
  if (services.shell == nullptr) fatal("hosts without a window shell");
  if (!installed || !services.login_path) fatal("hosts without their decision cells");
}

Host* HostRegistry::current(const std::string& label, std::uint64_t wanted) {
  if (closed) return nullptr;
  auto found = entries.find(label);
  if (found == entries.end() || found->second.generation != wanted) return nullptr;
  return &found->second;
}

bool start_worker(const RegistryPtr& registry, std::function<void()> body) {
  {
    std::lock_guard lock(registry->lock);
    if (registry->closed) return false;
    ++registry->busy;
  }
  // Ended by `body` returning; counted as busy until then so `~Hosts` waits for it.
  platform::spawn_detached([registry, body = std::move(body)] {
    body();
    {
      std::lock_guard lock(registry->lock);
      --registry->busy;
    }
    registry->changed.notify_all();
  });
  return true;
}

bool pause_worker(const RegistryPtr& registry, std::chrono::milliseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  std::unique_lock lock(registry->lock);
  registry->changed.wait_until(lock, until, [&] { return registry->closed; });
  return !registry->closed;
}

bool outside_busy(const RegistryPtr& registry, const std::function<void()>& blocking) {
  {
    std::lock_guard lock(registry->lock);
    --registry->busy;
  }
  registry->changed.notify_all();
  blocking();
  std::lock_guard lock(registry->lock);
  ++registry->busy;
  return !registry->closed;
}

Hosts::Hosts(HostServices services, InstalledHost installed, bool restart_on_crash, HostTimings timings)
    : registry_(std::make_shared<HostRegistry>(std::move(services), std::move(installed), restart_on_crash, timings)) {}

Hosts::~Hosts() {
  std::unique_lock lock(registry_->lock);
  registry_->closed = true;
  registry_->changed.notify_all();
  registry_->changed.wait(lock, [&] { return registry_->busy == 0; });
}

void start_host(const RegistryPtr& registry, const std::string& label, const std::filesystem::path& folder,
                bool restart) {
  HostRegistry& hosts = *registry;
  const auto message = starting_message(hosts);
  std::optional<ServiceChild> old_child;
  std::shared_ptr<std::mutex> start_lock;
  std::uint64_t generation;
  {
    std::lock_guard lock(hosts.lock);
    if (hosts.closed) return;
    generation = ++hosts.generation;
    auto [found, inserted] = hosts.entries.try_emplace(label);
    Host& host = found->second;
    if (inserted) host.folder = folder;
    if (!(restart && same_folder(host.folder, folder))) {
      host.last_page.reset();
      host.attempts = 0;
      host.announce_folder = folder;
    }
    host.folder = folder;
    host.generation = generation;
    host.phase = HostPhase::Starting;
    host.message = message;
    host.pending = 0;
    host.page.reset();
    host.ready_at.reset();
    host.version.reset();
    old_child = std::exchange(host.child, std::nullopt);
    start_lock = host.start_lock;
  }

  // A user's restart always shows the status page; an automatic one leaves a host page up.
  if (!(restart && shows_host_page(hosts, label))) show_status_page(hosts, label);
  push_host_status(hosts, label);

  if (!old_child) {
    std::unique_lock direct(*start_lock, std::try_to_lock);
    if (direct.owns_lock()) {
      if (auto decision = hosts.installed->try_get()) {
        if (*decision) {
          launch_service(registry, label, generation, folder, std::nullopt);
          return;
        }
        if (hosts.services.start_login_path_probe) hosts.services.start_login_path_probe();
        if (auto path = hosts.services.login_path->try_get()) {
          launch_service(registry, label, generation, folder, *path);
          return;
        }
      }
    }
  }

  // host_start_thread: ends once it has launched, or when the start went stale or the registry
  // closed. std::function needs a copyable body, so the old child travels in a shared box.
  auto box = std::make_shared<std::optional<ServiceChild>>(std::move(old_child));
  const bool started = start_worker(registry, [registry, label, folder, box, start_lock, generation] {
    host_start_thread(registry, label, folder, std::move(*box), start_lock, generation);
  });
  if (!started && *box) host_stop_thread(std::move(**box), hosts.timings);
}

void start_host(Hosts& hosts, const std::string& label, const std::filesystem::path& folder, bool restart) {
  start_host(hosts.registry(), label, folder, restart);
}

void restart_host(Hosts& hosts, const std::string& label) {
  if (auto folder = host_folder(hosts, label)) start_host(hosts, label, *folder, false);
}

std::optional<std::filesystem::path> host_folder(const Hosts& hosts, const std::string& label) {
  const auto& registry = *hosts.registry();
  std::lock_guard lock(registry.lock);
  auto found = registry.entries.find(label);
  if (found == registry.entries.end()) return std::nullopt;
  return found->second.folder;
}

std::optional<std::string> host_page_address(const Hosts& hosts, const std::string& label) {
  const auto& registry = *hosts.registry();
  std::lock_guard lock(registry.lock);
  auto found = registry.entries.find(label);
  if (found == registry.entries.end()) return std::nullopt;
  return found->second.page;
}

std::optional<std::filesystem::path> take_installed_folder(Hosts& hosts, const std::string& label) {
  auto& registry = *hosts.registry();
  auto decision = registry.installed->try_get();
  if (!decision || !*decision) return std::nullopt;
  std::optional<std::filesystem::path> taken;
  {
    std::lock_guard lock(registry.lock);
    auto found = registry.entries.find(label);
    if (found == registry.entries.end()) return std::nullopt;
    taken = std::exchange(found->second.announce_folder, std::nullopt);
  }
  if (!taken) return std::nullopt;
  if (auto home = home_folder(); home && same_folder(*home, *taken)) return std::nullopt;
  return taken;
}

std::vector<HostSummary> list_hosts(const Hosts& hosts) {
  const auto& registry = *hosts.registry();
  std::vector<HostSummary> summaries;
  {
    std::lock_guard lock(registry.lock);
    for (const auto& [label, host] : registry.entries) {
      summaries.push_back({label, host.folder, std::max<std::int64_t>(host.pending, 0)});
    }
  }
  std::vector<std::pair<std::string, HostSummary>> keyed;
  for (auto& summary : summaries) keyed.emplace_back(sort_key(summary.folder), std::move(summary));
  // The entries come in label order and labels are unique: ties in the key keep that order.
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return std::tie(a.first, a.second.label) < std::tie(b.first, b.second.label);
  });
  std::vector<HostSummary> sorted;
  for (auto& [key, summary] : keyed) sorted.push_back(std::move(summary));
  return sorted;
}

bool is_host_origin(const HostRegistry& registry, std::string_view address) {
  auto parsed = parse_page_address(address);
  if (!parsed) return false;
  auto matches = [&](const std::optional<std::string>& page) {
    if (!page) return false;
    auto other = parse_page_address(*page);
    return other && same_origin(*parsed, *other);
  };
  std::lock_guard lock(registry.lock);
  return std::any_of(registry.entries.begin(), registry.entries.end(),
                     [&](const auto& entry) { return matches(entry.second.page) || matches(entry.second.last_page); });
}

bool is_host_origin(const Hosts& hosts, std::string_view address) { return is_host_origin(*hosts.registry(), address); }

bool shows_host_page(const HostRegistry& registry, const std::string& label) {
  auto& shell = *registry.services.shell;
  if (!shell.has_window(label)) return false;
  auto current = shell.webview_url(label);
  if (!current || is_status_page(*current)) return false;
  return is_host_origin(registry, *current);
}

bool shows_host_page(const Hosts& hosts, const std::string& label) { return shows_host_page(*hosts.registry(), label); }

std::optional<std::string> installed_host_label(const HostRegistry& registry) {
  auto decision = registry.installed->try_get();
  if (!decision || !*decision) return std::nullopt;
  return translate(kInstalledHostName);
}

std::optional<std::string> installed_host_label(const Hosts& hosts) { return installed_host_label(*hosts.registry()); }

std::optional<ServiceChild> take_host_entry(std::pair<std::string, Host> entry) { return std::move(entry.second.child); }

Result<std::string> host_address(const Hosts& hosts, const std::string& caller_label, std::string_view caller_address) {
  const auto& registry = *hosts.registry();
  auto caller = parse_page_address(caller_address);
  std::lock_guard lock(registry.lock);
  if (auto own = registry.entries.find(caller_label); own != registry.entries.end()) {
    if (own->second.page) return *own->second.page;
    return fail(kNotReady);
  }
  auto matches = [&](const std::optional<std::string>& page) {
    if (!caller || !page) return false;
    auto other = parse_page_address(*page);
    return other && same_origin(*caller, *other);
  };
  for (const auto& [label, host] : registry.entries) {
    if (host.page && (matches(host.page) || matches(host.last_page))) return *host.page;
  }
  return fail(kNotReady);
}

void forget_host(Hosts& hosts, const std::string& label) {
  auto& registry = *hosts.registry();
  std::optional<ServiceChild> child;
  {
    std::lock_guard lock(registry.lock);
    auto found = registry.entries.find(label);
    if (found == registry.entries.end()) return;
    auto node = registry.entries.extract(found);
    child = take_host_entry({std::move(node.key()), std::move(node.mapped())});
  }
  if (child) host_stop_thread(std::move(*child), registry.timings);
}

}  // namespace corvantel::hosts
