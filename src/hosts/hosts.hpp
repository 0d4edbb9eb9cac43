#pragma once
// The host registry: one host per folder window, keyed by the window's label, with the
// generation counter that lets every thread working for an older start fall silent.
//
// Lock order: a host's `start_lock` may be held while the Hosts lock is taken, never the other
// way round. The Hosts lock is never held while a window or script is touched, a child is
// written to, signalled or waited for, or a thread sleeps.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "hosts/host_timings.hpp"
#include "hosts/set_once.hpp"
#include "platform/child_process.hpp"
#include "platform/window_shell.hpp"

namespace corvantel::hosts {

enum class HostPhase : std::uint8_t { Starting = 0, Ready = 1, Failed = 2 };

// "starting", "ready", "failed".
std::string_view phase_name(HostPhase phase);

// One running service child. Discarding it closes its pipes but does not stop the process:
// whoever ends the child takes it out of its host first and then drains or stops it.
struct ServiceChild {
  platform::ChildProcess process;
  platform::UniqueFd control;  // write end of the child's stdin
  // Shared with the watch of the same launch, which writes them; read by drain and the quit
  // confirmation without any lock.
  std::shared_ptr<std::atomic<bool>> draining;
  std::shared_ptr<std::atomic<std::int64_t>> running;
};

struct Host {
  std::optional<std::uint64_t> ready_at;  // ms since the Unix epoch
  std::filesystem::path folder;
  std::string message;
  std::vector<std::chrono::steady_clock::time_point> crashes;
  std::optional<std::string> page;       // current page address
  std::optional<std::string> last_page;  // last announced page address
  std::optional<std::string> version;
  std::optional<std::filesystem::path> announce_folder;
  std::optional<ServiceChild> child;
  std::shared_ptr<std::mutex> start_lock = std::make_shared<std::mutex>();
  std::uint64_t generation = 0;
  std::int64_t pending = 0;
  std::uint64_t attempts = 0;
  HostPhase phase = HostPhase::Starting;
};

struct HostSummary {
  std::string label;
  std::filesystem::path folder;
  std::int64_t pending = 0;  // never below 0
};

// What host supervision needs from the rest of the application. Each hook may be left empty
// where the application has nothing to do for it.
struct HostServices {
  platform::WindowShell* shell = nullptr;  // required
  // Where the service program is; the program path for tests.
  std::function<std::filesystem::path()> service_program;
  // The application's config folder (ports, open-folders) and log folder; none when unknown.
  std::function<std::optional<std::filesystem::path>()> config_folder;
  std::function<std::optional<std::filesystem::path>()> log_folder;
  // Grants a host page origin its page capabilities.
  std::function<void(const std::string& address)> allow_page_origin;
  // A "Notice: " line's JSON, with the host's name and the watch's generation.
  std::function<void(const std::string& label, std::uint64_t generation, const std::string& json)> handle_notice;
  std::function<void()> refresh_tray;
  std::function<void(const std::string& address)> update_panel_window;
  std::function<void(const std::string& address)> update_quick_window;
  std::function<void()> stop_meeting_recorder;
  // Sets the Shell's shutting-down flag; true only for the call that set it. Empty: Hosts keeps
  // a flag of its own.
  std::function<bool()> begin_shutdown;
  // The login-shell PATH: started on demand, then waited for by own-service starts.
  std::function<void()> start_login_path_probe;
  LoginPath login_path;
};

// The services of the running application: the real service program, the platform's folders,
// the process-wide login PATH cell. Hooks owned by other subsystems stay empty until wired.
HostServices default_host_services(platform::WindowShell& shell);

// The registry itself, shared with every thread that works for it, so a thread that outlives
// `Hosts` (a watch still reading a drained child) never touches freed memory.
struct HostRegistry {
  HostRegistry(HostServices services, InstalledHost installed, bool restart_on_crash, HostTimings timings);

  const HostServices services;
  const InstalledHost installed;
  const bool restart_on_crash;
  const HostTimings timings;

  // The Hosts lock, over `entries`, `generation` and the lifetime fields below.
  mutable std::mutex lock;
  std::map<std::string, Host> entries;
  std::uint64_t generation = 0;

  // Lifetime: `closed` once `Hosts` is being destroyed; `busy` counts the threads that may still
  // use `services`. Threads wait on `changed` so closing wakes their sleeps.
  bool closed = false;
  int busy = 0;
  std::condition_variable changed;
  std::atomic<bool> own_shutdown_flag{false};

  // Under `lock`: the entry when it exists with this generation and the registry is open.
  Host* current(const std::string& label, std::uint64_t generation);
};

using RegistryPtr = std::shared_ptr<HostRegistry>;

// Starts `body` on a detached worker thread counted as busy; false (and nothing started) once
// the registry is closed.
bool start_worker(const RegistryPtr& registry, std::function<void()> body);
// Sleeps on the monotonic clock; false when the registry closed meanwhile.
bool pause_worker(const RegistryPtr& registry, std::chrono::milliseconds span);
// Runs a blocking read without counting as busy; false when the registry closed meanwhile.
bool outside_busy(const RegistryPtr& registry, const std::function<void()>& blocking);

class Hosts {
 public:
  Hosts(HostServices services, InstalledHost installed, bool restart_on_crash, HostTimings timings = {});
  // Closes the registry, wakes sleeping workers and waits until no worker uses the services.
  ~Hosts();
  Hosts(const Hosts&) = delete;
  Hosts& operator=(const Hosts&) = delete;

  const RegistryPtr& registry() const { return registry_; }

 private:
  RegistryPtr registry_;
};

// (Re)starts the host of `label` in `folder`. `restart` marks the automatic restarts (after a
// crash, a retry or a reconnect), which keep a host page on screen and the same folder's
// `last_page` and `attempts`. Never fails: failures end in the host's phase and message.
void start_host(const RegistryPtr& registry, const std::string& label, const std::filesystem::path& folder,
                bool restart);
void start_host(Hosts& hosts, const std::string& label, const std::filesystem::path& folder, bool restart);
// A user's restart in the host's own folder; nothing without a host.
void restart_host(Hosts& hosts, const std::string& label);

std::optional<std::filesystem::path> host_folder(const Hosts& hosts, const std::string& label);
std::optional<std::string> host_page_address(const Hosts& hosts, const std::string& label);
// The folder still to be told to the installed host's page, once; never the home folder.
std::optional<std::filesystem::path> take_installed_folder(Hosts& hosts, const std::string& label);
// Sorted by the folder's display name, lower-cased.
std::vector<HostSummary> list_hosts(const Hosts& hosts);
bool is_host_origin(const HostRegistry& registry, std::string_view address);
bool is_host_origin(const Hosts& hosts, std::string_view address);
// The window shows a page (not the status page) of a host's origin.
bool shows_host_page(const HostRegistry& registry, const std::string& label);
bool shows_host_page(const Hosts& hosts, const std::string& label);
// "this computer's host", translated, when attached to the installed app host.
std::optional<std::string> installed_host_label(const HostRegistry& registry);
std::optional<std::string> installed_host_label(const Hosts& hosts);
std::optional<ServiceChild> take_host_entry(std::pair<std::string, Host> entry);

// The `host_address` command after its caller check: the page address for a caller webview
// with this label and current address, or "not ready".
Result<std::string> host_address(const Hosts& hosts, const std::string& caller_label, std::string_view caller_address);

// The folder window is gone: its entry leaves the registry and its child is stopped on a
// thread of its own.
void forget_host(Hosts& hosts, const std::string& label);

inline constexpr const char* kNotReady = "not ready";

}  // namespace corvantel::hosts
