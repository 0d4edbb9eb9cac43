#pragma once
// One host start after the registry has been updated: wait for what the start depends on, get
// rid of the previous child, start the service program (own service or attached), and hand the
// new child to its watch.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/hosts.hpp"
#include "platform/child_command.hpp"

namespace corvantel::hosts {

inline constexpr const char* kStartingText = "Starting Corvantel\u2026";
inline constexpr const char* kConnectingText = "Connecting to {name}\u2026";
inline constexpr const char* kCouldNotStartText = "Could not start Corvantel: {error}";
inline constexpr const char* kTryingAgainText = "Trying again in {seconds} s.";

// "Connecting to this computer's host…" when attached, else "Starting Corvantel…" (also while
// the decision is not known), translated.
std::string starting_message(const HostRegistry& registry);

// `app --no-open --edit [--port P]` in the folder, with CORVANTEL_DESKTOP=1, the login PATH when
// known, and CORVANTEL_LANGUAGE.
platform::ChildCommand own_service_command(const std::filesystem::path& program, const std::filesystem::path& folder,
                                           std::optional<std::uint16_t> port, const std::optional<std::string>& path,
                                           std::string_view language_code);
// `app attach --port P`, in the shell's folder with the shell's environment.
platform::ChildCommand attached_command(const std::filesystem::path& program, std::uint16_t port);

// "Trying again in N s." for the n-th failure in a row (n counted from 0), and its delay.
int back_off_seconds(const HostTimings& timings, std::uint64_t attempts_before);
std::chrono::milliseconds back_off_delay(const HostTimings& timings, std::uint64_t attempts_before);

// Thread bodies. Each carries the generation of the start it serves and does nothing to the
// entry once that no longer matches.
void host_start_thread(RegistryPtr registry, std::string label, std::filesystem::path folder,
                       std::optional<ServiceChild> old_child, std::shared_ptr<std::mutex> start_lock,
                       std::uint64_t generation);
void launch_service(const RegistryPtr& registry, const std::string& label, std::uint64_t generation,
                    const std::filesystem::path& folder, const std::optional<std::string>& path);
void host_retry_thread(RegistryPtr registry, std::string label, std::filesystem::path folder, std::uint64_t generation,
                       std::chrono::milliseconds delay);

}  // namespace corvantel::hosts
