#pragma once
// Opened links, join and connect links and the permission queries, wired to the real shell.

#include <functional>
#include <string>

#include "core/app.hpp"
#include "core/command_services.hpp"
#include "core/dialogs.hpp"
#include "core/main_window.hpp"
#include "desktop/opened_links.hpp"
#include "platform/deep_links.hpp"

namespace corvantel::platform {
class GtkWindowShell;
}

namespace corvantel {

// Every reference must live as long as the program. `dialogs.open_folder_path` is read at each
// use, so it may be filled after this.
void wire_opened_links(desktop::OpenedLinkServices& links, App& app, platform::GtkWindowShell& shell,
                       core::DialogServices& dialogs, const MainWindowServices& main_window);

// join_take, connect_take, permissions_ask and permissions_list.
void wire_link_commands(core::CommandServices& commands, App& app);

// The deep-link facility at start: the link the shell was started with when it is the sole
// argument and of a configured scheme.
void hold_launch_deep_link(platform::DeepLinks& deep_links, const App& app);

// Setup's listener of "deep-link://new-url"; `links` must live as long as the program.
void listen_for_opened_urls(platform::DeepLinks& deep_links, const desktop::OpenedLinkServices& links);

// A second start's sole link: made current and emitted as "deep-link://new-url".
void emit_new_url(platform::DeepLinks& deep_links, const std::string& url);

}  // namespace corvantel
