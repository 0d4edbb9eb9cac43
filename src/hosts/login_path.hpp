#pragma once
// The login-shell PATH that own-service children get: a process-wide cell set once.

#include "hosts/set_once.hpp"

namespace corvantel::hosts {

// The process-wide cell that own-service starts wait for.
LoginPath login_path_value();

// Starts the probe the first time it is called; later calls do nothing. Until the login-shell
// probe exists this settles the cell to none, so children inherit the shell's own PATH.
void start_login_path_probe();

}  // namespace corvantel::hosts
