#include "app/command_wiring.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/dispatcher.hpp"
#include "core/page_events.hpp"
#include "desktop/launcher.hpp"
#include "platform/gtk_window_shell.hpp"
#include "platform/main_thread.hpp"
#include "platform/native_dialogs.hpp"
#include "platform/task_pool.hpp"

namespace corvantel::core {
namespace {

// A picker answer handed from the main thread to the task that waits for it.
struct PickerAnswer {
  std::mutex mutex;
  std::condition_variable ready;
  bool done = false;
  std::optional<std::string> folder;
};

// The launcher search can take a quarter second per launcher; the link hooks and the dialog's
// answer run on the main thread and ignore its result, so it runs on the pool instead.
Result<void> open_link_off_main(const std::string& address) {
  platform::run_task([address] { (void)desktop::open_external_link(address); });
  return {};
}

}  // namespace

void wire_platform_services(platform::GtkWindowShell& shell, CommandServices& commands, DialogServices& dialogs) {
  commands.webview_url = [&shell](const std::string& label) { return shell.webview_url(label); };
  commands.run_task = [](std::function<void()> task) { platform::run_task(std::move(task)); };
  commands.set_window_title = [&shell](const std::string& label, const std::string& title) -> Result<void> {
    shell.set_title(label, title);
    return {};
  };
  commands.maximize_window = [&shell](const std::string& label) {
    platform::run_on_main([&shell, label] { platform::maximize_window(shell, label); });
  };
  commands.send_page_event = [&shell](const std::string& label, const std::string& event, const std::string& detail) {
    send_page_event(shell, label, event, detail);
  };
  commands.reveal_in_file_manager = [](const std::string& path) {
    reveal_in_file_manager(path, [](const std::string& uri) { platform::show_items_in_file_manager(uri); });
  };
  commands.choose_folder_dialog = [&dialogs] { choose_folder_dialog(dialogs); };
  commands.pick_folder = [] {
    auto answer = std::make_shared<PickerAnswer>();
    platform::run_on_main([answer] {
      platform::show_folder_picker([answer](std::optional<std::string> folder) {
        {
          std::lock_guard lock(answer->mutex);
          answer->folder = std::move(folder);
          answer->done = true;
        }
        answer->ready.notify_all();
      });
    });
    std::unique_lock lock(answer->mutex);
    answer->ready.wait(lock, [&] { return answer->done; });
    return answer->folder;
  };
  wire_dialog_services(shell, dialogs);
}

void wire_dialog_services(platform::GtkWindowShell& shell, DialogServices& dialogs) {
  dialogs.show_confirm = [&shell](const ConfirmPrompt& prompt, const std::string& cancel, const std::string& open,
                                  std::function<void(bool)> answer) {
    return platform::show_question_dialog(shell, {prompt.label, prompt.title, prompt.body, cancel, open},
                                          std::move(answer));
  };
  dialogs.open_external_link = open_link_off_main;
  dialogs.show_folder_picker = [](std::function<void(std::optional<std::string>)> picked) {
    platform::show_folder_picker(std::move(picked));
  };
  dialogs.post_to_main = [](std::function<void()> task) { platform::run_on_main(std::move(task)); };
  dialogs.any_window_open = [&shell] { return !shell.window_labels().empty(); };
}

platform::IpcBridgeConfig bridge_config(CommandServices& commands,
                                        decltype(platform::IpcBridgeConfig::permission_check) check) {
  return {std::move(check), [&commands](platform::IpcCall& call, platform::IpcReply& reply) {
            Invocation inv{call.command, std::move(call.payload), call.webview_label, call.window_label,
                           std::move(reply), std::move(call.body)};
            bool handled = invoke_gate(inv, commands);
            // Unhandled: the reply goes back unanswered, for the bridge's "not found".
            if (!handled) reply = std::move(inv.reply);
            return handled;
          }};
}

void wire_link_services(desktop::LinkServices& links, DialogServices& dialogs) {
  links.open_external_link = open_link_off_main;
  links.post_open_elsewhere_prompt = [&dialogs](ConfirmPrompt prompt) {
    platform::run_on_main([&dialogs, prompt = std::move(prompt)]() mutable {
      show_open_elsewhere_prompt(std::move(prompt), dialogs);
    });
    return true;
  };
}

void add_link_hooks(platform::WindowSpec& spec, const desktop::LinkServices& links) {
  spec.on_navigation = [&links](const std::string& label, const std::string& url, bool gesture) {
    return desktop::on_navigation(links, label, url, gesture);
  };
  spec.on_new_window = [&links](const std::string& label, const std::string& url, bool gesture) {
    desktop::on_new_window(links, label, url, gesture);
  };
}

}  // namespace corvantel::core
