#include "update/update_watch.hpp"

#include <condition_variable>
#include <mutex>
#include <variant>

#include "update/update_check.hpp"
#include "update/update_download.hpp"

namespace corvantel::update {
namespace {

// Waits until `deadline` on the monotonic clock; a wake-up before it (a signal, a spurious one)
// waits on for the rest. False when a stop was requested first.
bool sleep_until(std::chrono::steady_clock::time_point deadline, const std::stop_token& stop) {
  std::mutex mutex;
  std::condition_variable_any never_notified;
  std::unique_lock lock(mutex);
  never_notified.wait_until(lock, stop, deadline, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace

std::optional<std::string> update_watch_cycle(UpdateServices& services, std::optional<std::string> last_downloaded) {
  CheckResult result = check_update(services);
  auto* found = std::get_if<FoundUpdate>(&result);
  if (found == nullptr) return last_downloaded;
  if (last_downloaded && *last_downloaded == found->version) return last_downloaded;
  std::string version = found->version;
  if (download_update(services, std::move(*found))) return version;
  return last_downloaded;
}

void update_watch_thread(UpdateServices& services, WatchTimings timings, std::stop_token stop) {
  std::optional<std::string> last_downloaded = update_watch_cycle(services, std::nullopt);
  while (sleep_until(std::chrono::steady_clock::now() + timings.interval, stop)) {
    last_downloaded = update_watch_cycle(services, std::move(last_downloaded));
  }
}

}  // namespace corvantel::update
