#pragma once
// Connects the dispatcher, the dialogs and the link policy to the real window shell. The program
// entry fills the rest of CommandServices (settings, Shell, hosts, later subsystems) beside it.

#include <functional>
#include <string>

#include "core/command_services.hpp"
#include "core/dialogs.hpp"
#include "desktop/links.hpp"
#include "platform/ipc_bridge.hpp"
#include "platform/window_shell.hpp"

namespace corvantel::platform {
class GtkWindowShell;
}

namespace corvantel::core {

// The window-shell and platform parts: webview addresses, the task pool, titles, maximising,
// page events, the file manager's reveal, the folder pickers.
void wire_platform_services(platform::GtkWindowShell& shell, CommandServices& commands, DialogServices& dialogs);

// The dialog glue for the link confirmations, opening with the desktop launcher.
void wire_dialog_services(platform::GtkWindowShell& shell, DialogServices& dialogs);

// The bridge's command handler: every call through invoke_gate with these services.
platform::IpcBridgeConfig bridge_config(CommandServices& commands, decltype(platform::IpcBridgeConfig::permission_check) check);

// The launcher and the dialog task of the link policy; the hosts' part (hosts_registered,
// is_host_origin) comes from host supervision. `dialogs` must live as long as the program.
void wire_link_services(desktop::LinkServices& links, DialogServices& dialogs);

// The navigation and new-window hooks of an app webview ("main", "quick"); `links` must live as
// long as the program.
void add_link_hooks(platform::WindowSpec& spec, const desktop::LinkServices& links);

}  // namespace corvantel::core
