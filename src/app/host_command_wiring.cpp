#include "app/host_command_wiring.hpp"

#include "hosts/hosts.hpp"

namespace corvantel::core {

void wire_host_commands(CommandServices& commands, std::function<hosts::Hosts*()> hosts) {
  commands.hosts_registered = [hosts] { return hosts() != nullptr; };
  commands.is_host_origin = [hosts](const std::string& url) {
    auto* registry = hosts();
    return registry != nullptr && hosts::is_host_origin(*registry, url);
  };
  commands.host_address = [hosts](const std::string& label, const std::string& caller_address) -> Result<nlohmann::json> {
    auto* registry = hosts();
    if (registry == nullptr) return fail(hosts::kNotReady);
    auto address = hosts::host_address(*registry, label, caller_address);
    if (!address) return fail(address.error());
    return nlohmann::json(*address);
  };
}

}  // namespace corvantel::core
