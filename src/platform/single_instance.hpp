#pragma once
// One instance per user session. The first process owns a well-known name on the session bus;
// a later process hands its argument list (byte strings, its own program path first) and its
// working folder to the owner and ends. A start never runs beside an owner: when the owner goes
// away before it answers, the start claims the name again and either becomes the instance or
// hands itself to the process that did.

#include <functional>
#include <string>
#include <vector>

namespace corvantel::platform {

inline constexpr const char* kSingleInstanceBusName = "ai.tessmor.corvantel.SingleInstance";

enum class InstanceRole {
  Primary,        // we own the name; second starts reach `on_second_start`
  Forwarded,      // another instance runs and has received our arguments: exit 0
  // No session bus, the bus refuses us the name, or the owner refuses our start (an instance of
  // another user's on a shared bus): run without the guarantee.
  Standalone,
  // An owner holds the name but did not answer in time, or owners kept going away without
  // taking our start for every round: said on stderr; exit non-zero rather than run as a second
  // instance.
  HandOverFailed
};

using SecondStartHandler = std::function<void(std::vector<std::string> args, std::string working_folder)>;

// Main thread, before the event loop runs. `on_second_start` runs on the main thread, only for
// callers of the same user, once the event loop runs; a start handed over before then waits for
// it. Hand-overs that found the owner gone are retried a few rounds (claim, then hand over).
InstanceRole claim_single_instance(const std::string& bus_name, const std::vector<std::string>& args,
                                   const std::string& working_folder, SecondStartHandler on_second_start);

// Gives the owned name back and closes the connection that owned it, and returns once the bus has
// confirmed the release. From its first step no start is taken any more: a start that reaches
// this process from then on is left unanswered until the connection closes, after the name is
// free, and then claims it or hands itself to the next owner, rather than to a process that is
// going away. Called when the shell commits to quitting and before a relaunch. Any thread;
// nothing when this process owns no name or is already giving it up.
void release_single_instance();

}  // namespace corvantel::platform
