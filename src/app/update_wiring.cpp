#include "app/update_wiring.hpp"

#include "hosts/host_stop.hpp"
#include "hosts/hosts.hpp"
#include "platform/paths.hpp"
#include "update/channel.hpp"
#include "update/update_commands.hpp"

namespace corvantel {

void wire_update_services(App& app, platform::WindowShell& shell, update::UpdateServices& services) {
  services.updates = &app.states.state<update::Updates>();
  services.settings = update::updater_settings(app.context->config);
  services.shell = &shell;
  services.log_folder = [] { return platform::app_log_dir(); };
  services.config_json = [] { return update::locate_config_json(); };
  services.stop_hosts_for_relaunch = [&app] {
    // Hosts missing here is a broken start-up, and stops the program.
    auto& hosts = app.states.state<hosts::Hosts>();
    hosts::stop_all_hosts(hosts);
    hosts::shutdown_hosts(hosts);
  };
}

void wire_update_commands(update::UpdateServices& services, core::CommandServices& commands) {
  commands.update_state = [&services] { return update::update_state(services); };
  commands.update_later = [&services] { return update::update_later(services); };
  commands.update_apply = [&services] { return update::update_apply(services); };
}

}  // namespace corvantel
