#include "app/update_wiring.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "hosts/host_stop.hpp"
#include "hosts/hosts.hpp"
#include "platform/main_thread.hpp"
#include "platform/message_dialog.hpp"
#include "platform/paths.hpp"
#include "platform/relaunch.hpp"
#include "platform/threads.hpp"
#include "update/channel.hpp"
#include "update/installers.hpp"
#include "update/menu_update_check.hpp"
#include "update/release_feed.hpp"
#include "update/update_commands.hpp"
#include "update/update_install.hpp"
#include "update/update_watch.hpp"

namespace corvantel {
namespace {

constexpr int kRelaunchFailedStatus = 1;

std::optional<std::filesystem::path> appimage_file() {
  const char* appimage = std::getenv("APPIMAGE");
  if (appimage == nullptr || *appimage != '/') return std::nullopt;
  return std::filesystem::path(appimage);
}

// What the relaunch starts, fixed now: the AppImage file, whose mounted image this process runs
// from, or this program's own file, resolved before an install can replace what the path names.
std::filesystem::path relaunch_target(update::PackageKind kind) {
  if (kind == update::PackageKind::AppImage) {
    if (auto appimage = appimage_file()) return *appimage;
  }
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program;
}

}  // namespace

void wire_relaunch(update::UpdateServices& services, std::function<hosts::Hosts&()> hosts,
                   std::function<void()> save_window_positions, std::filesystem::path program,
                   std::function<GtkWidget*()> main_window) {
  services.stop_hosts_for_relaunch = [hosts = std::move(hosts)] {
    auto& all = hosts();
    hosts::stop_all_hosts(all);
    hosts::shutdown_hosts(all);
  };
  // No arguments: the relaunched shell reopens the folders that the host shutdown just saved.
  services.relaunch = [&services, save = std::move(save_window_positions), program = std::move(program),
                       main_window = std::move(main_window)] {
    save();
    const std::string error = platform::relaunch(program);
    update::log_update(services, "Could not start the updated Corvantel at " + program.string() + ": " + error);
    // The hosts are stopped and the install is done: nothing is left to return to. The user is
    // told why the program closes and where the new one is, and it ends once they have read it.
    // This thread waits for that end, so the caller (the page's update_apply, the menu's install)
    // never goes on and never answers. The dialog is kept over the main window, so a window
    // manager never opens it unseen behind that window while the program waits on it.
    platform::MessageDialog dialog = update::relaunch_failed_dialog(program.string(), error);
    dialog.parent = main_window;
    update::show_update_dialog(services, std::move(dialog), [](platform::MessageAnswer) {
      std::fflush(nullptr);
      ::_exit(kRelaunchFailedStatus);
    });
    for (;;) ::pause();
  };
}

void wire_update_services(App& app, platform::WindowShell& shell, update::UpdateServices& services,
                          std::function<void()> save_window_positions, std::function<GtkWidget*()> main_window) {
  services.updates = &app.states.state<update::Updates>();
  services.settings = update::updater_settings(app.context->config);
  services.shell = &shell;
  services.log_folder = [] { return platform::app_log_dir(); };
  services.config_json = [] { return update::locate_config_json(); };
  const update::PackageKind kind = update::running_package_kind();
  if (auto installer = update::installer_for(kind, appimage_file(), update::default_elevation())) {
    services.install = std::move(*installer);
  }
  wire_relaunch(
      services,
      // Hosts missing here is a broken start-up, and stops the program.
      [&app]() -> hosts::Hosts& { return app.states.state<hosts::Hosts>(); },
      // As the quit path does; the window states belong to the main thread.
      [save = std::move(save_window_positions)] { platform::run_on_main_sync(save); }, relaunch_target(kind),
      std::move(main_window));
  services.show_dialog = platform::show_message_dialog;
}

void wire_update_commands(update::UpdateServices& services, core::CommandServices& commands) {
  commands.update_state = [&services] { return update::update_state(services); };
  commands.update_later = [&services] { return update::update_later(services); };
  commands.update_apply = [&services] { return update::update_apply(services); };
}

void start_menu_update_check(const App& app, update::UpdateServices& services) {
  if (app.updater_gate) update::start_update_check(services);
}

void start_update_watch(const App& app, update::UpdateServices& services, bool check_for_updates) {
  if (!app.updater_gate || !check_for_updates) return;
  // Update watch thread: started here, never stopped; it ends with the process. It only waits and
  // makes a request now and then, so it gets the system's default stack like any plain thread.
  platform::spawn_detached([&services] { update::update_watch_thread(services, update::WatchTimings{}); },
                           platform::kDefaultStack);
}

}  // namespace corvantel
