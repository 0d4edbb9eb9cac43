#pragma once
// The application's event loop on the main thread, with exit hooks that run after it ends and
// before the process exits (hosts are stopped there).

#include <functional>

namespace corvantel::platform {

// Runs the GTK main loop until request_exit, then the exit hooks in the order they were added,
// then closes the main queue. Returns the requested exit status.
int run_event_loop();

// Any thread. The first request's status wins.
void request_exit(int status);

void add_exit_hook(std::function<void()> hook);

// SIGTERM, SIGINT and SIGHUP end the loop like a quit, so hosts are stopped and the exit is clean.
void quit_on_termination_signals();

}  // namespace corvantel::platform
