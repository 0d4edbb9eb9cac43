#include "update/update_install.hpp"

#include "base/fatal.hpp"
#include "core/language.hpp"
#include "platform/threads.hpp"
#include "update/update_commands.hpp"
#include "update/update_download.hpp"

namespace corvantel::update {

void show_update_dialog(UpdateServices& services, platform::MessageDialog dialog,
                        std::function<void(platform::MessageAnswer)> answered) {
  if (!services.show_dialog) fatal("an update dialog was asked for before the dialog service was registered");
  services.show_dialog(std::move(dialog), std::move(answered));
}

platform::MessageDialog update_failed_dialog(std::string message) {
  return {translate(kUpdateFailedTitle), std::move(message), platform::MessageKind::Error, {}, {}};
}

platform::MessageDialog relaunch_failed_dialog(const std::string& program, const std::string& error) {
  platform::MessageDialog dialog{translate(kRelaunchFailedTitle),
                                 translate_and_fill(kCouldNotRelaunch, {{"error", error}, {"program", program}}),
                                 platform::MessageKind::Error, {}, {}};
  dialog.modal = true;
  return dialog;
}

void update_prompt_thread(platform::MessageAnswer answer, UpdateServices& services, FoundUpdate update) {
  if (answer != platform::MessageAnswer::Ok) return;
  // Install thread: started here, ends when the install failed (after its dialog is handed over)
  // or with the process when the relaunch replaces it.
  platform::spawn_detached([&services, update = std::move(update)]() mutable {
    run_update_install(services, std::move(update));
  });
}

void run_update_install(UpdateServices& services, FoundUpdate update) {
  const std::string version = update.version;
  if (!download_update(services, std::move(update))) {
    show_update_dialog(services, update_failed_dialog(translate_and_fill(kCouldNotDownloadRelease, {{"version", version}})));
    return;
  }
  // The page's update_apply may have taken it in between: that install runs, this one ends quietly.
  std::optional<ReadyUpdate> ready = take_ready_update(*services.updates);
  if (!ready) return;
  if (auto installed = install_taken_update(services, std::move(*ready)); !installed) {
    show_update_dialog(services,
                       update_failed_dialog(translate_and_fill(kCouldNotInstall, {{"error", installed.error()}})));
  }
}

}  // namespace corvantel::update
