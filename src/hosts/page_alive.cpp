#include "hosts/page_alive.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <thread>
#include <vector>

#include "hosts/host_log.hpp"
#include "hosts/hosts.hpp"
#include "platform/unique_fd.hpp"
#include "platform/web_context.hpp"

namespace corvantel::hosts {
namespace {

constexpr std::string_view kStoppedDrawing = "Window {label}: its page stopped drawing for {seconds} s; reloading it";

// A visible beat goes out from an animation frame, so it proves that the page still draws; a
// hidden page draws nothing and beats at once. Every failure is swallowed: the page must never
// notice the heartbeat.
constexpr std::string_view kHeartbeatScript = R"JS((function () {
  if (window.top !== window) return;
  function send(visible) {
    try {
      var shell = window.corvantelShell;
      if (!shell || typeof shell.invoke !== 'function') return;
      var answer = shell.invoke('page_alive', { visible: visible });
      if (answer && typeof answer.catch === 'function') answer.catch(function () {});
    } catch (e) {}
  }
  function beat() {
    try {
      var visible = document.visibilityState === 'visible';
      if (visible) window.requestAnimationFrame(function () { send(true); });
      else send(false);
    } catch (e) {}
  }
  function start() {
    beat();
    setInterval(beat, __INTERVAL_MS__);
    document.addEventListener('visibilitychange', beat);
  }
  if (document.readyState !== 'loading') start();
  else document.addEventListener('DOMContentLoaded', start, { once: true });
})();
)JS";

void replace_all(std::string& text, std::string_view from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::optional<PageBeat> record_of(PageAlive& alive, const std::string& label) {
  std::lock_guard lock(alive.lock);
  auto it = alive.beats.find(label);
  if (it == alive.beats.end()) return std::nullopt;
  return it->second;
}

// Shown and not minimized; a failed question counts as not shown, or as not minimized.
bool on_screen(platform::WindowShell& shell, const std::string& label) {
  return shell.is_visible(label).value_or(false) && !shell.is_minimized(label).value_or(false);
}

bool may_have_stalled(const PageBeat& beat) { return beat.last_beat.has_value() && !beat.hidden; }

// Appended, created owner-only like the host logs (the line sits beside the service's own output).
void append_to_main_log(const PageWatchdogServices& services, const std::string& line) {
  auto folder = services.log_folder ? services.log_folder() : std::nullopt;
  auto path = host_log_path(folder, "main");
  if (!path) return;
  platform::UniqueFd fd = open_log_file(*path);
  if (!fd) return;
  std::string text = line + "\n";
  [[maybe_unused]] auto written = ::write(fd.get(), text.data(), text.size());
}

void reload_stalled_page(PageAlive& alive, const PageWatchdogServices& services, const PageWatchdogTimings& timings,
                         const std::string& label) {
  auto line = stopped_drawing_line(label, timings.stall_limit);
  std::fputs((line + "\n").c_str(), stderr);
  append_to_main_log(services, line);
  stamp_page_alive(alive, label);
  auto address = services.reload_address ? services.reload_address(label) : std::nullopt;
  if (address) services.shell->navigate(label, *address);
}

}  // namespace

std::string heartbeat_script(std::chrono::milliseconds beat_interval) {
  std::string script(kHeartbeatScript);
  replace_all(script, "__INTERVAL_MS__", std::to_string(beat_interval.count()));
  return script;
}

void page_alive(PageAlive& alive, const std::string& label, bool visible) {
  const auto now = PageClock::now();
  std::lock_guard lock(alive.lock);
  auto [it, made] = alive.beats.try_emplace(label, PageBeat{now, std::nullopt, false});
  PageBeat& beat = it->second;
  if (visible && beat.hidden) beat.visible_since = now;
  beat.last_beat = now;
  beat.hidden = !visible;
}

void stamp_page_alive(PageAlive& alive, const std::string& label) {
  const auto now = PageClock::now();
  std::lock_guard lock(alive.lock);
  auto it = alive.beats.find(label);
  if (it == alive.beats.end()) return;
  it->second.visible_since = now;
  it->second.hidden = false;
}

void forget_page_alive(PageAlive& alive, const std::string& label) {
  std::lock_guard lock(alive.lock);
  alive.beats.erase(label);
}

void on_page_load(PageAlive& alive, const std::string& label) { stamp_page_alive(alive, label); }

std::string stopped_drawing_line(const std::string& label, std::chrono::milliseconds stall_limit) {
  std::string line(kStoppedDrawing);
  replace_all(line, "{label}", label);
  replace_all(line, "{seconds}", std::to_string(std::chrono::duration_cast<std::chrono::seconds>(stall_limit).count()));
  return line;
}

std::optional<std::string> choose_reload_address(const Hosts* hosts, platform::WindowShell& shell,
                                                 const std::string& label) {
  if (hosts && host_folder(*hosts, label)) {
    if (auto page = host_page_address(*hosts, label)) return page;
    return std::string(platform::kStatusPageUrl);
  }
  return shell.webview_url(label);
}

void scan_pages(PageAlive& alive, const PageWatchdogServices& services, const PageWatchdogTimings& timings) {
  std::map<std::string, PageBeat> snapshot;
  {
    std::lock_guard lock(alive.lock);
    snapshot = alive.beats;
  }
  // No lock from here on while the window shell is asked anything or the log is written: each
  // record is read again just before it decides.
  auto& shell = *services.shell;
  for (const auto& [label, seen] : snapshot) {
    if (!shell.has_window(label)) {
      forget_page_alive(alive, label);
      continue;
    }
    if (!may_have_stalled(seen) || !on_screen(shell, label)) continue;
    auto fresh = record_of(alive, label);
    if (!fresh) continue;
    const bool shown = on_screen(shell, label);
    const auto now = PageClock::now();
    if (!shown || !may_have_stalled(*fresh)) continue;
    const auto last_sign = std::max(fresh->visible_since, *fresh->last_beat);
    if (now - last_sign < timings.stall_limit) continue;
    reload_stalled_page(alive, services, timings, label);
  }
}

void run_page_watchdog(PageAlive& alive, const PageWatchdogServices& services, const PageWatchdogTimings& timings,
                       std::stop_token stop) {
  std::mutex sleep_lock;
  std::condition_variable_any woken;
  for (;;) {
    {
      std::unique_lock lock(sleep_lock);
      woken.wait_for(lock, stop, timings.scan_interval, [] { return false; });
      if (stop.stop_requested()) return;
    }
    scan_pages(alive, services, timings);
  }
}

void page_watchdog_thread(PageAlive& alive, PageWatchdogServices services, PageWatchdogTimings timings) {
  std::stop_source never;
  run_page_watchdog(alive, services, timings, never.get_token());
  // A stop source nobody requests: the loop above does not end.
  std::terminate();
}

}  // namespace corvantel::hosts
