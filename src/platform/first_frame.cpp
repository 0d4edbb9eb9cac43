#include "platform/first_frame.hpp"

#include <gtk/gtk.h>
#include <time.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace corvantel::platform {
namespace {

std::atomic<bool> g_reported{false};

void on_after_paint(GdkFrameClock* clock, gpointer) {
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(on_after_paint), nullptr);
  if (g_reported.exchange(true)) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "corvantel: first-frame %lld\n",
               static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  std::fflush(stderr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer window) {
  if (event != WEBKIT_LOAD_FINISHED || g_reported.load()) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), window);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
  if (clock == nullptr) return;
  g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), nullptr);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}

}  // namespace

void report_first_frame_when_asked(GtkWidget* window, WebKitWebView* view) {
  if (std::getenv("CORVANTEL_REPORT_FIRST_FRAME") == nullptr) return;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
}

}  // namespace corvantel::platform
