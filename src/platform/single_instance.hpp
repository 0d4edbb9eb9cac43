#pragma once
// One instance per user session. The first process owns a well-known name on the session bus;
// a later process hands its argument list (byte strings, its own program path first) and its
// working folder to the owner and ends.

#include <functional>
#include <string>
#include <vector>

namespace corvantel::platform {

inline constexpr const char* kSingleInstanceBusName = "ai.tessmor.corvantel.SingleInstance";

enum class InstanceRole {
  Primary,    // we own the name; second starts reach `on_second_start`
  Forwarded,  // another instance runs and has received our arguments: exit 0
  Standalone  // no session bus: run without the single-instance guarantee
};

using SecondStartHandler = std::function<void(std::vector<std::string> args, std::string working_folder)>;

// Main thread, before the event loop runs. `on_second_start` runs on the main thread, only for
// callers of the same user.
InstanceRole claim_single_instance(const std::string& bus_name, const std::vector<std::string>& args,
                                   const std::string& working_folder, SecondStartHandler on_second_start);

// Gives the owned name back and closes the connection that owned it, and returns once the bus has
// confirmed the release: a program started in this process's place (a relaunch) then owns the
// name instead of handing its start to a process that is going away. Any thread; second starts
// are no longer heard. Nothing when this process owns no name.
void release_single_instance();

}  // namespace corvantel::platform
