#pragma once
// Replacing the running process with another program: the service passthrough (--cli) and the
// relaunch after an update. The pid stays; nothing of the shell survives but its open
// descriptors without close-on-exec.

#include <string>

#include "platform/child_command.hpp"

namespace corvantel::platform {

// Execs `command.program` with argv[0] = the program path, then `command.args`, and the
// environment `environment_block(command)`, with every signal at its default disposition and an
// empty signal mask. Returns only when the exec failed: the system's text for why.
std::string replace_process(const ChildCommand& command);

}  // namespace corvantel::platform
