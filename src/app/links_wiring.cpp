#include "app/links_wiring.hpp"

#include "context/config.hpp"
#include "core/page_events.hpp"
#include "core/second_instance.hpp"
#include "desktop/permissions.hpp"
#include "desktop/recent.hpp"
#include "platform/gtk_window_shell.hpp"
#include "platform/main_thread.hpp"
#include "platform/message_dialog.hpp"
#include "platform/threads.hpp"

namespace corvantel {

void wire_opened_links(desktop::OpenedLinkServices& links, App& app, platform::GtkWindowShell& shell,
                       core::DialogServices& dialogs, const MainWindowServices& main_window) {
  links.recent_folders = [] { return desktop::recent_folders(); };
  links.open_folder_path = [&dialogs](const std::string& folder) {
    if (dialogs.open_folder_path) dialogs.open_folder_path(folder);
  };
  links.show_error = [](const std::string& message, std::function<void()> closed) {
    platform::show_error_message_then(message, std::move(closed));
  };
  links.open_main_window = [&main_window] { open_main_window(main_window); };
  links.has_window = [&shell](const std::string& label) { return shell.has_window(label); };
  links.show_window = [&shell](const std::string& label) { core::show_window(shell, label); };
  links.post_open_folder_prompt = [&dialogs](core::ConfirmPrompt prompt) {
    platform::run_on_main([&dialogs, prompt = std::move(prompt)]() mutable {
      core::show_open_folder_prompt(std::move(prompt), dialogs);
    });
    return true;
  };
  links.spawn = [](std::function<void()> body) { platform::spawn_detached(std::move(body)); };
  links.joining = &app.states.state<desktop::Joining>();
  links.connecting = &app.states.state<desktop::Connecting>();
  links.delivery.open_main_window = links.open_main_window;
  links.delivery.send_page_event = [&shell](const std::string& label, std::string_view event, const std::string& detail) {
    core::send_page_event(shell, label, event, detail);
  };
}

void wire_link_commands(core::CommandServices& commands, App& app) {
  commands.join_take = [&app] { return desktop::join_take(app.states.state<desktop::Joining>()); };
  commands.connect_take = [&app] { return desktop::connect_take(app.states.state<desktop::Connecting>()); };
  // Already on the task the dispatcher started, off the main thread: the work runs right here.
  commands.permissions_ask = [&app](const std::string& id) {
    return desktop::permissions_ask(app.states.state<desktop::Permissions>(), id);
  };
  commands.permissions_list = [&app] { return desktop::permissions_list(app.states.state<desktop::Permissions>()); };
}

void hold_launch_deep_link(platform::DeepLinks& deep_links, const App& app) {
  std::vector<std::string> with_program = {"corvantel-desktop"};
  with_program.insert(with_program.end(), app.arguments.begin(), app.arguments.end());
  auto link = core::sole_deep_link(with_program, context::deep_link_schemes(app.context->config));
  deep_links.set_current(link ? std::vector<std::string>{*link} : std::vector<std::string>{});
}

void listen_for_opened_urls(platform::DeepLinks& deep_links, const desktop::OpenedLinkServices& links) {
  deep_links.listen(core::kNewUrlEvent, [&links](const std::string& payload) { desktop::opened_urls_listener(links, payload); });
}

void emit_new_url(platform::DeepLinks& deep_links, const std::string& url) {
  deep_links.set_current({url});
  deep_links.emit(core::kNewUrlEvent, core::new_url_payload(url));
}

}  // namespace corvantel
