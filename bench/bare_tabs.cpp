// The floor for the browser-panel benchmark: a bare WebKitGTK window whose page lays other
// webviews over itself by the shortest road WebKitGTK has (a script message handled on the main
// thread, the child moved at once), with nothing of the shell around it. It prints each report
// of its page as "report <text>" on stdout.
//
// Usage: bare_tabs <page address>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/web_context.hpp"

namespace {

struct Bare {
  std::string tab_url;
  GtkWidget* overlay = nullptr;
  std::vector<GtkWidget*> tabs;  // the last one is in front
  GdkRectangle rect{};
};

gboolean place_child(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer data) {
  auto* bare = static_cast<Bare*>(data);
  if (bare->tabs.empty() || widget != bare->tabs.back()) return FALSE;
  *allocation = bare->rect;
  return TRUE;
}

void open_tab(Bare& bare) {
  for (GtkWidget* tab : bare.tabs) gtk_widget_hide(tab);
  WebKitUserContentManager* scripts = webkit_user_content_manager_new();
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                            corvantel::platform::shell_web_context(), "user-content-manager", scripts,
                                            nullptr));
  g_object_unref(scripts);
  bare.tabs.push_back(view);
  gtk_overlay_add_overlay(GTK_OVERLAY(bare.overlay), view);
  gtk_widget_show(view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), bare.tab_url.c_str());
  gtk_widget_grab_focus(view);
}

void set_rect(Bare& bare, const nlohmann::json& r) {
  bare.rect = {r["x"].get<int>(), r["y"].get<int>(), r["width"].get<int>(), r["height"].get<int>()};
  gtk_widget_queue_allocate(bare.overlay);
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& bare = *static_cast<Bare*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  gchar* text = jsc_value_to_string(value);
  auto message = nlohmann::json::parse(text, nullptr, false);
  g_free(text);
  if (!message.is_object()) return;
  const std::string op = message.value("op", "");
  if (op == "show") {
    bare.tab_url = message.value("url", "about:blank");
    set_rect(bare, message["rect"]);
    open_tab(bare);
  } else if (op == "open") {
    open_tab(bare);
  } else if (op == "place") {
    set_rect(bare, message["rect"]);
  } else if (op == "close") {
    for (GtkWidget* tab : bare.tabs) gtk_widget_destroy(tab);
    bare.tabs.clear();
  } else if (op == "report") {
    std::printf("report %s\n", message.value("text", "").c_str());
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <page address>\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);

  static Bare bare;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare tabs");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  bare.overlay = gtk_overlay_new();
  g_signal_connect(bare.overlay, "get-child-position", G_CALLBACK(place_child), &bare);
  WebKitUserContentManager* scripts = webkit_user_content_manager_new();
  g_signal_connect(scripts, "script-message-received::bench", G_CALLBACK(on_message), &bare);
  webkit_user_content_manager_register_script_message_handler(scripts, "bench");
  GtkWidget* page = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                            corvantel::platform::shell_web_context(), "user-content-manager", scripts,
                                            nullptr));
  gtk_container_add(GTK_CONTAINER(bare.overlay), page);
  gtk_container_add(GTK_CONTAINER(window), bare.overlay);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(page), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
