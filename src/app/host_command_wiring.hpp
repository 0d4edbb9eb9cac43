#pragma once
// The parts of the page commands that host supervision answers: the caller check's host origins
// and `host_address`.

#include <functional>

#include "core/command_services.hpp"

namespace corvantel::hosts {
class Hosts;
}

namespace corvantel::core {

// `hosts` gives the registry once setup has registered it, else null. `host_address` answers the
// caller's own host's page, or the page of the host whose origin the caller shows (a window with
// no host of its own); "not ready" while there is none.
void wire_host_commands(CommandServices& commands, std::function<hosts::Hosts*()> hosts);

}  // namespace corvantel::core
