#pragma once
// Handing a local path or a URL to the user's desktop, so its default application opens it.
// Launchers are started with an argument vector, never through a shell.

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace corvantel::desktop {

struct LauncherCandidate {
  std::string program;
  std::vector<std::string> args;
  // Variables set for this candidate only (the WSL opener's target travels in one).
  std::map<std::string, std::string> extra_env;
};

struct LauncherTimings {
  // A launcher still running after this long has taken the job over.
  std::chrono::milliseconds settle{250};
  std::chrono::milliseconds poll{10};
};

// The WSL opener reads the target from this variable, so the target is never PowerShell text.
inline constexpr const char* kWslTargetVariable = "CORVANTEL_OPEN_TARGET";

// The candidates in the order they are tried. A target beginning with "-" reaches xdg-open, gio
// and gnome-open as "./" + target; the kde-open family gets it unchanged after "--".
std::vector<LauncherCandidate> launcher_candidates(const std::string& target, bool under_wsl);

// Tries each candidate with stdin, stdout and stderr on /dev/null and `env` as its environment
// (programs are found on env's PATH). Success when one exits 0 within `settle`, or is still
// running then (a detached thread reaps it). Otherwise the first "Launcher … failed with …"
// text, or else the last start error.
Result<void> run_launcher_search(const std::vector<LauncherCandidate>& candidates,
                                 const std::map<std::string, std::string>& env, const LauncherTimings& timings = {});

// Running under Windows Subsystem for Linux.
bool under_wsl();

// Local paths: the path must exist (outside an AppImage). Blocks while launchers are tried.
Result<void> open_with_desktop(std::string target);
// URLs: like open_with_desktop without the existence check.
Result<void> open_external_link(const std::string& target);
// Inside an AppImage: xdg-open with the target as given and the cleaned environment, reaped by a
// detached thread; success means only that it started.
Result<void> spawn_detached_xdg_open(const std::string& target);

}  // namespace corvantel::desktop
