#pragma once
// The test's private session bus, as the processes on it see it.

#include <sys/types.h>

#include <optional>
#include <string>

namespace corvantel::test {

// The process id of the connection that owns `name` on the session bus, or none when no one
// owns it (or the bus cannot be asked).
std::optional<pid_t> bus_name_owner_pid(const std::string& name);

}  // namespace corvantel::test
