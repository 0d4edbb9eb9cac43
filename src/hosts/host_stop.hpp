#pragma once
// Ending service children: one now (stop), one gently (drain), all of them at quit.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "hosts/hosts.hpp"
#include "platform/child_process.hpp"

namespace corvantel::hosts {

inline constexpr const char* kOpenFoldersFileName = "open-folders";

// "Stop:", SIGTERM, up to `stop_grace`, SIGKILL; reaps the child. None when the final wait fails.
std::optional<platform::ExitStatus> stop_child(ServiceChild child, const HostTimings& timings);

// "Drain:", then up to `drain_timeout` for "Draining:" (the child is left to finish by itself,
// reaped by a detached reaper) or an exit (reaped); any other child is stopped.
void drain_child(ServiceChild child, const HostTimings& timings);

// Waits for a child that outlives its supervision, so it never stays a zombie.
void child_reaper_thread(platform::ChildProcess process);

// Stops the child on a detached thread of its own.
void host_stop_thread(ServiceChild child, const HostTimings& timings);

// Unless attached to the installed app host: gives every host a new generation, drains every
// child in parallel and returns when all drains have ended.
void stop_all_hosts(Hosts& hosts);

// Once per process: saves the open folders, stops the meeting recorder, removes every host and
// stops their children in parallel; returns when all have ended.
void shutdown_hosts(Hosts& hosts);

// For the quit confirmation: resets every child's `running` to -1 and writes "Running:" to it;
// returns the cells of the children that took the line, which their watches fill with the
// answers. The control pipes are written outside the Hosts lock.
std::vector<std::shared_ptr<std::atomic<std::int64_t>>> ask_running_counts(Hosts& hosts);

// The hosts' folders in `list_hosts` order, one per line, as "open-folders".
void save_open_folders(const Hosts& hosts);

}  // namespace corvantel::hosts
