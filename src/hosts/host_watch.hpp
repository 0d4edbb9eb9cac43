#pragma once
// The watch of one service child: reads its output to the end, logs every line masked, applies
// the line protocol to the host, makes the host ready when it announces its page, and decides at
// the end between restarting, reconnecting and giving up.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "hosts/hosts.hpp"
#include "platform/child_process.hpp"
#include "platform/unique_fd.hpp"

namespace corvantel::hosts {

inline constexpr const char* kExitCodeText = " (exit code {code})";
inline constexpr const char* kRestartingText = "Corvantel stopped unexpectedly{ended}. Restarting\u2026";
inline constexpr const char* kStoppedText = "Corvantel stopped unexpectedly{ended}.";
inline constexpr const char* kStoppedBeforeReadyText = "Corvantel stopped before it was ready{ended}. {last}";
inline constexpr const char* kConnectionEndedText = "The connection to {name} ended{ended}. Connecting again\u2026";
inline constexpr const char* kCouldNotConnectText = "Could not connect{ended}. {last}";
// A free-text line becomes the status message (and the {last} of a failure) cut to this many
// characters and "…": the status page has room for a line, not for whatever a service printed.
inline constexpr std::size_t kStatusLineChars = 500;
// Logged for an own service's address that would take the window off this computer.
inline constexpr const char* kNotLocalLine = "Not shown: the address is not on this computer";

// What the end of a child's output is decided on.
struct EndOfOutputFacts {
  bool attached = false;
  bool ready = false;                 // this child announced an accepted address
  std::size_t recent_crashes = 0;     // crash instants left in the window
  bool restart_on_crash = false;
  std::uint64_t attempts_before = 0;  // attached: failed attempts before this one
  std::string ended;                  // " (exit code N)" translated, or empty
  std::string last;                   // the last free-text line before readiness
  std::string name;                   // the installed host's label, or empty
};

struct EndOfOutputOutcome {
  HostPhase phase = HostPhase::Failed;
  std::string message;
  bool counts_as_crash = false;
  std::optional<std::chrono::milliseconds> start_again_after;
};

EndOfOutputOutcome decide_end_of_output(const EndOfOutputFacts& facts, const HostTimings& timings);

// " (exit code N)" for a child that exited by itself, empty for a signal or an unknown status.
std::string ended_text(const std::optional<platform::ExitStatus>& status);

// The body of the host's watch thread; ends when the output ends and the outcome is handled.
void watch_host(RegistryPtr registry, std::string label, std::uint64_t generation, platform::UniqueFd output,
                std::shared_ptr<std::atomic<bool>> draining, std::shared_ptr<std::atomic<std::int64_t>> running);

}  // namespace corvantel::hosts
