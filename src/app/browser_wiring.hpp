#pragma once
// Connects the browser panel to the real window shell, the main thread, the caller check and the
// link policy, and hands it its page commands.

#include "browser/browser_services.hpp"
#include "core/command_services.hpp"
#include "desktop/links.hpp"
#include "platform/window_shell.hpp"

namespace corvantel {

// `browser`, `commands` and `links` must live as long as the program.
void wire_browser(browser::BrowserServices& browser, platform::WindowShell& shell, browser::Pages& pages,
                  core::CommandServices& commands, const desktop::LinkServices& links);

}  // namespace corvantel
