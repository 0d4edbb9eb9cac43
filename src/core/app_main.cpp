#include "core/app_main.hpp"

#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>

#include "platform/event_loop.hpp"
#include "platform/gtk_window_shell.hpp"
#include "platform/main_thread.hpp"
#include "platform/web_context.hpp"

namespace corvantel {
namespace {

// Served until the embedded status page is compiled in.
constexpr const char* kPlaceholderPage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Corvantel</title>
<style>html,body{margin:0;height:100%;background:#0A0A0A;color:#EDEDED;font:15px system-ui,sans-serif}
main{display:flex;height:100%;align-items:center;justify-content:center}</style></head>
<body><main><p>Corvantel</p></main></body></html>
)";

platform::SchemeResponse serve_placeholder(const platform::SchemeRequest& request) {
  if (request.path == "/" || request.path == "/index.html") {
    return {200, "text/html", kPlaceholderPage, {}};
  }
  return {404, "text/plain", "not found", {}};
}

}  // namespace

int app_main(int argc, char** argv) {
  // A closed pipe to a child must show up as an EPIPE write error, not kill the shell. Children
  // get the default disposition back when they are spawned.
  std::signal(SIGPIPE, SIG_IGN);

  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "corvantel: cannot open a display\n");
    return 1;
  }
  platform::bind_main_thread();
  platform::quit_on_termination_signals();
  platform::register_scheme(platform::kShellScheme, serve_placeholder);

  platform::GtkWindowShell shell;
  platform::WindowSpec main_window;
  main_window.label = "main";
  main_window.title = "Corvantel";
  main_window.url = platform::kStatusPageUrl;
  main_window.width = 1200;
  main_window.height = 800;
  shell.create_window(main_window);

  // Closing the last window ends the program.
  shell.set_on_window_gone([&shell](const std::string&) {
    if (shell.window_labels().empty()) platform::request_exit(0);
  });

  return platform::run_event_loop();
}

}  // namespace corvantel
