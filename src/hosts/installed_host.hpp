#pragma once
// The installed app host decision: attach to the app host installed as a systemd user service,
// or start an own service per folder. Decided once per run on its own thread; every host start
// waits for it through the shared cell.

#include <filesystem>

#include "hosts/set_once.hpp"

namespace corvantel::hosts {

// Starts the decision for the cell that `Hosts` reads. Until the probe of the installed host
// exists this settles the cell to none at once, so every folder gets its own service.
void start_installed_host_decision(const InstalledHost& cell, const std::filesystem::path& service_program);

}  // namespace corvantel::hosts
