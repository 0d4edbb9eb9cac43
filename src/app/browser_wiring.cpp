#include "app/browser_wiring.hpp"

#include <cstdio>
#include <system_error>
#include <thread>

#include "browser/browser_commands.hpp"
#include "core/dispatcher.hpp"
#include "platform/main_thread.hpp"

namespace corvantel {

void wire_browser(browser::BrowserServices& browser, platform::WindowShell& shell, browser::Pages& pages,
                  core::CommandServices& commands, const desktop::LinkServices& links) {
  browser.shell = &shell;
  browser.pages = &pages;
  browser.check_caller = [&commands](const std::string& label) { return core::check_page_origin(label, commands); };
  browser.post_to_main = [](std::function<void()> task) {
    if (platform::is_main_thread()) {
      task();
      return true;
    }
    return platform::try_run_on_main(std::move(task));
  };
  // Started by a tab's new-window request on the main thread; ends when the opener has its answer
  // (at most the tab wait after the webview exists).
  browser.start_thread = [](std::function<void()> body) {
    try {
      std::thread(std::move(body)).detach();
      return true;
    } catch (const std::system_error& error) {
      std::fprintf(stderr, "Could not open a tab for a new window: %s\n", error.what());
      return false;
    }
  };
  browser.route_external_link = [&links](const std::string& window_label, const std::string& url) {
    desktop::route_external_link(links, window_label, url);
  };
  commands.browser_command = [&browser](core::Invocation invocation) {
    browser::run_browser_command(std::move(invocation), browser);
  };
}

}  // namespace corvantel
