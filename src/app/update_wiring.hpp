#pragma once
// Self-update bound to the running program: the compiled updater settings, the window shell for
// status pushes, the log folder, the user's config.json, the relaunch order of the hosts; and the
// three page commands.

#include "core/app.hpp"
#include "core/command_services.hpp"
#include "platform/window_shell.hpp"
#include "update/updater.hpp"

namespace corvantel {

// `services` must outlive every command and update thread (the Runtime holds it for good).
void wire_update_services(App& app, platform::WindowShell& shell, update::UpdateServices& services);

void wire_update_commands(update::UpdateServices& services, core::CommandServices& commands);

}  // namespace corvantel
