#include "hosts/installed_host.hpp"

namespace corvantel::hosts {

void start_installed_host_decision(const InstalledHost& cell, const std::filesystem::path&) {
  cell->set(std::nullopt);
}

}  // namespace corvantel::hosts
