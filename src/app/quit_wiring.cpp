#include "app/quit_wiring.hpp"

#include "core/shell.hpp"
#include "hosts/host_stop.hpp"
#include "hosts/hosts.hpp"
#include "platform/event_loop.hpp"
#include "platform/single_instance.hpp"

namespace corvantel::core {

QuitServices application_quit_services(hosts::Hosts& hosts, Shell& shell,
                                       std::function<QuitAnswer(const QuitQuestion&)> ask) {
  QuitServices services;
  services.attached_to_installed_host = [&hosts] { return hosts::installed_host_label(hosts).has_value(); };
  services.ask_running_counts = [&hosts] { return hosts::ask_running_counts(hosts); };
  services.ask = std::move(ask);
  services.give_up_instance = [] { platform::release_single_instance(); };
  services.stop_all_hosts = [&hosts] { hosts::stop_all_hosts(hosts); };
  services.shutdown_hosts = [&hosts] { hosts::shutdown_hosts(hosts); };
  services.exit_application = [](int status) { platform::request_exit(status); };
  services.cancel_quit = [&shell] { shell.cancel_quit(); };
  return services;
}

}  // namespace corvantel::core
