// The floor for the start-up benchmark: a bare WebKitGTK window loading the shell's page from a
// custom scheme, with nothing of the shell around it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "context/app_context.hpp"
#include "context/serve_asset.hpp"
#include "platform/first_frame.hpp"
#include "platform/web_context.hpp"

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // The same page bytes the shell serves, through the same serving code.
  auto context = corvantel::context::build_app_context();
  if (!context) return 1;
  corvantel::platform::register_scheme("bench-bare", [ctx = *context](const corvantel::platform::SchemeRequest& r) {
    return corvantel::context::serve_asset(ctx->config, *ctx->assets, r.path);
  });
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  GtkWidget* view = webkit_web_view_new_with_context(corvantel::platform::shell_web_context());
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  corvantel::platform::report_first_frame_when_asked(window, WEBKIT_WEB_VIEW(view));
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench-bare://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
