#include "platform/gtk_window_shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/main_thread.hpp"
#include "platform/web_context.hpp"

namespace corvantel::platform {

// Owned by the webview (freed with it); carries what the signal handlers need.
struct GtkWindowShell::SignalContext {
  GtkWindowShell* shell;
  std::string label;
  std::function<void(const std::string&, LoadEvent, const std::string&)> on_load;
  std::function<bool(const std::string&, const std::string&, bool)> on_navigation;
  std::function<void(const std::string&, const std::string&, bool)> on_new_window;
};

namespace {

std::string current_uri(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

}  // namespace

// Navigation and new-window requests go to the spec's hooks; responses and everything else keep
// WebKit's default handling.
gboolean GtkWindowShell::decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, int type, void* data) {
  auto* c = static_cast<SignalContext*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  std::string url = uri ? uri : "";
  bool gesture = webkit_navigation_action_is_user_gesture(action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    if (c->on_new_window) c->on_new_window(c->label, url, gesture);
    return TRUE;
  }
  if (!c->on_navigation) return FALSE;
  if (c->on_navigation(c->label, url, gesture)) webkit_policy_decision_use(decision);
  else webkit_policy_decision_ignore(decision);
  return TRUE;
}

std::optional<std::string> GtkWindowShell::label_of_webview(WebKitWebView* view) const {
  for (const auto& [label, w] : widgets_) {
    if (w.webview == view) return label;
  }
  return std::nullopt;
}

GtkWindowShell::~GtkWindowShell() {
  // Windows outlive nothing that refers to this object: tear them down while we still exist.
  auto destroy_all = [this] {
    on_window_gone_ = nullptr;
    auto copy = widgets_;
    for (auto& [label, w] : copy) gtk_widget_destroy(w.window);
    widgets_.clear();
  };
  if (is_main_thread()) destroy_all();
}

bool GtkWindowShell::create_window_impl(const WindowSpec& spec) {
  bool created = false;
  run_on_main_sync([&] {
    if (widgets_.contains(spec.label)) return;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), spec.width, spec.height);
    if (spec.min_width > 0 || spec.min_height > 0) {
      GdkGeometry geometry{};
      geometry.min_width = spec.min_width;
      geometry.min_height = spec.min_height;
      gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    if (spec.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* menu_slot = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* overlay = gtk_overlay_new();
    gtk_box_pack_start(GTK_BOX(box), menu_slot, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), overlay, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);

    WebKitUserContentManager* scripts = webkit_user_content_manager_new();
    for (const auto& source : spec.init_scripts) {
      WebKitUserScript* script = webkit_user_script_new(
          source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
          nullptr);
      webkit_user_content_manager_add_script(scripts, script);
      webkit_user_script_unref(script);
    }
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell_web_context(),
                                              "user-content-manager", scripts, nullptr));
    g_object_unref(scripts);  // the webview holds its own reference
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));

    auto* ctx = new SignalContext{this, spec.label, spec.on_load, spec.on_navigation, spec.on_new_window};
    g_object_set_data_full(G_OBJECT(view), "corvantel-signal-context", ctx,
                           [](gpointer p) { delete static_cast<SignalContext*>(p); });

    g_signal_connect(view, "notify::uri", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer data) {
                       auto* c = static_cast<SignalContext*>(data);
                       std::lock_guard lock(c->shell->mirror_mutex_);
                       auto it = c->shell->mirror_.find(c->label);
                       if (it != c->shell->mirror_.end()) it->second.url = current_uri(v);
                     }),
                     ctx);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
                       auto* c = static_cast<SignalContext*>(data);
                       if (!c->on_load) return;
                       LoadEvent mapped = LoadEvent::Started;
                       switch (event) {
                         case WEBKIT_LOAD_STARTED: mapped = LoadEvent::Started; break;
                         case WEBKIT_LOAD_COMMITTED: mapped = LoadEvent::Committed; break;
                         case WEBKIT_LOAD_FINISHED: mapped = LoadEvent::Finished; break;
                         default: return;
                       }
                       c->on_load(c->label, mapped, current_uri(v));
                     }),
                     ctx);
    g_signal_connect(view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer data) -> gboolean {
                       auto* c = static_cast<SignalContext*>(data);
                       if (c->on_load) c->on_load(c->label, LoadEvent::Failed, uri ? uri : "");
                       return FALSE;
                     }),
                     ctx);
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), ctx);
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       auto* c = static_cast<SignalContext*>(data);
                       c->shell->forget(c->label);
                     }),
                     ctx);

    widgets_[spec.label] = Widgets{window, menu_slot, overlay, view};
    {
      std::lock_guard lock(mirror_mutex_);
      mirror_[spec.label] = Mirror{};
    }
    if (!spec.url.empty()) webkit_web_view_load_uri(view, spec.url.c_str());
    gtk_widget_show_all(box);
    if (spec.visible) gtk_widget_show(window);
    created = true;
  });
  return created;
}

void GtkWindowShell::forget(const std::string& label) {
  widgets_.erase(label);
  {
    std::lock_guard lock(mirror_mutex_);
    mirror_.erase(label);
  }
  if (on_window_gone_) on_window_gone_(label);
}

void GtkWindowShell::with_widgets(const std::string& label, std::function<void(const Widgets&)> fn) {
  run_on_main([this, label, fn = std::move(fn)] {
    auto it = widgets_.find(label);
    if (it != widgets_.end()) fn(it->second);
  });
}

void GtkWindowShell::show_impl(const std::string& label) {
  with_widgets(label, [](const Widgets& w) { gtk_widget_show(w.window); });
}

void GtkWindowShell::hide_impl(const std::string& label) {
  with_widgets(label, [](const Widgets& w) { gtk_widget_hide(w.window); });
}

void GtkWindowShell::focus_impl(const std::string& label) {
  with_widgets(label, [](const Widgets& w) {
    gtk_widget_show(w.window);
    gtk_window_deiconify(GTK_WINDOW(w.window));
    gtk_window_present(GTK_WINDOW(w.window));
  });
}

void GtkWindowShell::minimize_impl(const std::string& label) {
  with_widgets(label, [](const Widgets& w) { gtk_window_iconify(GTK_WINDOW(w.window)); });
}

void GtkWindowShell::close_impl(const std::string& label) {
  with_widgets(label, [](const Widgets& w) { gtk_widget_destroy(w.window); });
}

void GtkWindowShell::set_title_impl(const std::string& label, const std::string& title) {
  with_widgets(label, [title](const Widgets& w) { gtk_window_set_title(GTK_WINDOW(w.window), title.c_str()); });
}

void GtkWindowShell::set_background_impl(const std::string& label, const std::string& rgb) {
  with_widgets(label, [rgb](const Widgets& w) {
    GdkRGBA colour;
    if (!gdk_rgba_parse(&colour, rgb.c_str())) return;
    webkit_web_view_set_background_color(w.webview, &colour);
    // The window itself shows during resizes and before the first frame.
    GtkCssProvider* css = gtk_css_provider_new();
    std::string rule = "window { background-color: " + rgb + "; }";
    gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
    GtkStyleContext* style = gtk_widget_get_style_context(w.window);
    auto* previous = static_cast<GtkStyleProvider*>(g_object_get_data(G_OBJECT(w.window), "corvantel-background"));
    if (previous) gtk_style_context_remove_provider(style, previous);
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_set_data_full(G_OBJECT(w.window), "corvantel-background", css, g_object_unref);
  });
}

void GtkWindowShell::eval_impl(const std::string& label, const std::string& script) {
  with_widgets(label, [script](const Widgets& w) {
    webkit_web_view_evaluate_javascript(w.webview, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
}

void GtkWindowShell::navigate_impl(const std::string& label, const std::string& url) {
  with_widgets(label, [url](const Widgets& w) { webkit_web_view_load_uri(w.webview, url.c_str()); });
}

void GtkWindowShell::reload_impl(const std::string& label) {
  with_widgets(label, [](const Widgets& w) { webkit_web_view_reload(w.webview); });
}

std::optional<std::string> GtkWindowShell::webview_url_impl(const std::string& label) const {
  std::lock_guard lock(mirror_mutex_);
  auto it = mirror_.find(label);
  if (it == mirror_.end()) return std::nullopt;
  return it->second.url;
}

bool GtkWindowShell::has_window_impl(const std::string& label) const {
  std::lock_guard lock(mirror_mutex_);
  return mirror_.contains(label);
}

std::vector<std::string> GtkWindowShell::window_labels_impl() const {
  std::lock_guard lock(mirror_mutex_);
  std::vector<std::string> labels;
  for (const auto& [label, m] : mirror_) labels.push_back(label);
  return labels;
}

WebKitWebView* GtkWindowShell::webview_widget(const std::string& label) const {
  auto it = widgets_.find(label);
  return it == widgets_.end() ? nullptr : it->second.webview;
}

GtkWidget* GtkWindowShell::window_widget(const std::string& label) const {
  auto it = widgets_.find(label);
  return it == widgets_.end() ? nullptr : it->second.window;
}

GtkWidget* GtkWindowShell::menu_slot(const std::string& label) const {
  auto it = widgets_.find(label);
  return it == widgets_.end() ? nullptr : it->second.menu_slot;
}

GtkWidget* GtkWindowShell::overlay(const std::string& label) const {
  auto it = widgets_.find(label);
  return it == widgets_.end() ? nullptr : it->second.overlay;
}

}  // namespace corvantel::platform
