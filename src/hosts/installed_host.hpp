#pragma once
// The installed app host decision: attach to the app host installed as a systemd user service,
// or start an own service per folder. Decided once per run on its own thread; every host start
// waits for it through the shared cell.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/set_once.hpp"

namespace corvantel::hosts {

using namespace std::chrono_literals;

inline constexpr std::string_view kNotAttachingPrefix = "Not attaching to an installed app host: ";
inline constexpr std::string_view kReasonCouldNotStart = "could not start corvantel: ";
inline constexpr std::string_view kReasonNoAnswerWithin = "corvantel app local did not answer within {seconds} seconds";
inline constexpr std::string_view kReasonGaveNoAnswer = "corvantel app local gave no answer";
inline constexpr std::string_view kReasonNamedNoPort = "corvantel app local named no port";
inline constexpr std::string_view kReasonNoReasonGiven = "no reason given";

// What the decision waits on, with the product's values as defaults so tests can scale them.
struct InstalledHostTimings {
  // A unit without its address file: how long to wait for the file, and how often to look.
  std::chrono::milliseconds address_wait = 5s;
  std::chrono::milliseconds address_poll = 100ms;
  // How long the probe "app local" may take to close its output before it is killed.
  std::chrono::milliseconds probe_limit = 10s;
};

// The two marker files, read from the environment; none where a path cannot be formed.
struct InstalledHostMarkers {
  std::optional<std::filesystem::path> address_file;  // .../corvantel/app/address.json
  std::optional<std::filesystem::path> unit_file;     // .../systemd/user/corvantel-app.service
};
InstalledHostMarkers installed_host_markers();

// The outcome: a port to attach to, or none with the reason to print (none when nothing is said).
struct InstalledHostDecision {
  std::optional<std::uint16_t> port;
  std::optional<std::string> reason;
  bool operator==(const InstalledHostDecision&) const = default;
};

// Reads the probe's output: the first line that reads as an answer decides.
InstalledHostDecision decide_on_probe_output(std::string_view output);

// Runs `program app local` and decides on what it prints within the limit. The probe is always
// reaped before this returns.
InstalledHostDecision run_installed_host_probe(const std::filesystem::path& program, std::chrono::milliseconds limit);

// The whole decision for these markers, waiting for the address file where the unit exists.
InstalledHostDecision decide_installed_host(const InstalledHostMarkers& markers, const std::filesystem::path& program,
                                            const InstalledHostTimings& timings = {});

// The decision thread's body: decides, prints the reason line on stderr, settles the cell.
void local_service_thread(const std::filesystem::path& program, const InstalledHost& cell,
                          const InstalledHostMarkers& markers, const InstalledHostTimings& timings = {});

// Starts the decision thread for the cell that `Hosts` reads. The markers are read from the
// environment here, on the calling thread.
void start_installed_host_decision(const InstalledHost& cell, const std::filesystem::path& service_program,
                                   const InstalledHostTimings& timings = {});

}  // namespace corvantel::hosts
