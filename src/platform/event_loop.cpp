#include "platform/event_loop.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/main_thread.hpp"

namespace corvantel::platform {
namespace {

std::atomic<int> g_exit_status{0};
std::atomic<bool> g_exit_requested{false};
std::mutex g_hooks_mutex;
std::vector<std::function<void()>> g_exit_hooks;

}  // namespace

int run_event_loop() {
  if (!g_exit_requested.load()) gtk_main();
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard lock(g_hooks_mutex);
    hooks.swap(g_exit_hooks);
  }
  for (auto& hook : hooks) hook();
  close_main_queue();
  return g_exit_status.load();
}

void request_exit(int status) {
  bool expected = false;
  if (!g_exit_requested.compare_exchange_strong(expected, true)) return;
  g_exit_status.store(status);
  run_on_main([] {
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

void add_exit_hook(std::function<void()> hook) {
  std::lock_guard lock(g_hooks_mutex);
  g_exit_hooks.push_back(std::move(hook));
}

void quit_on_termination_signals() {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(signal, [](gpointer) -> gboolean {
      request_exit(0);
      return G_SOURCE_CONTINUE;
    }, nullptr);
  }
}

}  // namespace corvantel::platform
