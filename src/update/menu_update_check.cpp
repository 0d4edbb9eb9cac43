#include "update/menu_update_check.hpp"

#include "core/language.hpp"
#include "platform/threads.hpp"
#include "update/update_install.hpp"

namespace corvantel::update {

platform::MessageDialog menu_check_dialog(const CheckResult& result, const std::string& running) {
  if (const auto* error = std::get_if<CheckError>(&result)) {
    return {translate(kCheckFailedTitle), translate_and_fill(kCheckFailedMessage, {{"error", error->text}}),
            platform::MessageKind::Error, {}, {}};
  }
  if (const auto* found = std::get_if<FoundUpdate>(&result)) {
    return {translate(kFoundTitle),
            translate_and_fill(kFoundMessage, {{"version", found->version}, {"current", found->current}}),
            platform::MessageKind::Information, translate(kInstallAndRelaunch), translate(kLater)};
  }
  return {translate(kUpToDateTitle), translate_and_fill(kUpToDateMessage, {{"version", running}}),
          platform::MessageKind::Information, {}, {}};
}

void start_update_check(UpdateServices& services) {
  // Menu check thread: started by the menu item, ends once its dialog is handed over.
  platform::spawn_detached([&services] { run_menu_update_check(services); });
}

void run_menu_update_check(UpdateServices& services) {
  CheckResult result = check_update(services);
  auto dialog = menu_check_dialog(result, services.settings.current_version);
  auto* found = std::get_if<FoundUpdate>(&result);
  if (found == nullptr) {
    show_update_dialog(services, std::move(dialog));
    return;
  }
  show_update_dialog(services, std::move(dialog),
                     [&services, update = std::move(*found)](platform::MessageAnswer answer) mutable {
                       update_prompt_thread(answer, services, std::move(update));
                     });
}

}  // namespace corvantel::update
