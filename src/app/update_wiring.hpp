#pragma once
// Self-update bound to the running program: the compiled updater settings, the window shell for
// status pushes, the log folder, the user's config.json, the relaunch order of the hosts, the
// installer for this kind of copy, the relaunch and the native dialogs; the three page commands,
// the menu's check and the background watch.

#include <filesystem>
#include <functional>

#include "core/app.hpp"
#include "core/command_services.hpp"
#include "hosts/hosts.hpp"
#include "platform/window_shell.hpp"
#include "update/updater.hpp"

namespace corvantel {

// `services` must outlive every command and update thread (the Runtime holds it for good).
// `save_window_positions` runs on the main thread before the relaunch; `main_window` is as
// wire_relaunch's.
void wire_update_services(App& app, platform::WindowShell& shell, update::UpdateServices& services,
                          std::function<void()> save_window_positions, std::function<GtkWidget*()> main_window);

// The relaunch after an install: the hosts drained, then shut down (which saves "open-folders"),
// then the window positions saved as at quit, then `program` started in this process's place
// with no arguments. When it cannot be started, the reason goes to the update log, the user is
// told in one "Relaunch Failed" dialog why the program closes and where the new program is, and
// the program ends with status 1 once the dialog is answered: its caller never answers. The
// dialog opens over `main_window` (asked on the main thread: the main window while it is mapped,
// or null), or above every window when there is none.
void wire_relaunch(update::UpdateServices& services, std::function<hosts::Hosts&()> hosts,
                   std::function<void()> save_window_positions, std::filesystem::path program,
                   std::function<GtkWidget*()> main_window);

void wire_update_commands(update::UpdateServices& services, core::CommandServices& commands);

// "Check for Updates…"; nothing while the updater gate is off (the item is disabled then).
void start_menu_update_check(const App& app, update::UpdateServices& services);

// Setup's last step: the background watch, when the updater gate and checkForUpdates are both on.
void start_update_watch(const App& app, update::UpdateServices& services, bool check_for_updates);

}  // namespace corvantel
