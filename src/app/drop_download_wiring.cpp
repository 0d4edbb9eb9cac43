#include "app/drop_download_wiring.hpp"

#include <memory>

#include "desktop/launcher.hpp"
#include "platform/gtk_window_shell.hpp"
#include "platform/native_dialogs.hpp"
#include "platform/serial_queues.hpp"
#include "platform/threads.hpp"

namespace corvantel {

desktop::FileOpeners desktop_file_openers() {
  return {[](const std::string& path) { return desktop::open_with_desktop(path); }, platform::reveal_file};
}

desktop::DropServices drop_services(platform::WindowShell& shell) {
  // A window's drag thread: started by the report that finds the window's queue idle, ends once
  // the queue is empty. Unlike the shell's other threads, one that cannot start is not fatal: the
  // reports waiting for it are sent without reading the dropped files.
  platform::SerialQueues queues(
      [](std::function<void()> body) { return platform::try_spawn_detached(std::move(body)); });
  return {&shell, [queues](const std::string& label, std::function<void()> report, std::function<void()> unstarted) {
            queues.run(label, std::move(report), std::move(unstarted));
          }};
}

void wire_drops(platform::GtkWindowShell& shell, const desktop::DropServices& services) {
  shell.set_on_drag_drop([services](const std::string& label, const platform::DragDropEvent& event) {
    desktop::on_drag_drop(services, label, event);
  });
}

void wire_downloads(platform::WindowShell& shell, desktop::Saved& saved, desktop::FileOpeners openers,
                    WebviewHandlers& handlers, core::CommandServices& commands) {
  handlers.new_download_handler = [&shell, &saved] {
    auto pending = std::make_shared<desktop::PendingDownloads>();
    return [&shell, &saved, pending](const std::string& label, const platform::DownloadEvent& event) {
      desktop::handle_download_event(*pending, event, saved, shell, label);
    };
  };
  commands.download_open = [&saved, openers = std::move(openers)](const std::string& path) {
    return desktop::download_open(saved, openers, path);
  };
}

}  // namespace corvantel
