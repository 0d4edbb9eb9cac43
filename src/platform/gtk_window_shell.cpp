#include "platform/gtk_window_shell.hpp"

#include <dlfcn.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/first_frame.hpp"
#include "platform/color_scheme.hpp"
#include "platform/main_thread.hpp"
#include "platform/web_context.hpp"
#include "platform/webview_cookies.hpp"
#include "platform/webview_downloads.hpp"
#include "platform/webview_drops.hpp"
#include "platform/whole_page_repaints.hpp"

namespace corvantel::platform {

// Owned by the webview (freed with it); carries what the signal handlers need.
struct GtkWindowShell::SignalContext {
  GtkWindowShell* shell;
  std::string label;
  std::function<void(const std::string&, LoadEvent, const std::string&)> on_load;

  static gboolean on_configure(GtkWidget* window, GdkEvent* event, gpointer data);
  static gboolean on_window_state(GtkWidget* window, GdkEventWindowState* event, gpointer data);
  static gboolean on_delete(GtkWidget* window, GdkEvent* event, gpointer data);
  std::function<bool(const std::string&, const std::string&, bool)> on_navigation;
  std::function<void(const std::string&, const std::string&, bool)> on_new_window;
  bool child = false;  // a webview laid over a page, not a window's own
};

namespace {

std::string current_uri(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

constexpr const char* kSignalContextKey = "corvantel-signal-context";

// Whether the X server's input focus is on this window; none off X11. A passive key grab (a global
// shortcut being pressed) makes GTK see the window lose the focus although the focus never moved,
// and only the server can tell that apart from a real change. GTK links libX11 for its X11
// backend, so the call is looked up in the process rather than linked.
std::optional<bool> x11_focus_is(GtkWidget* window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  if (!GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  static const auto get_input_focus =
      reinterpret_cast<decltype(&XGetInputFocus)>(dlsym(RTLD_DEFAULT, "XGetInputFocus"));
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (get_input_focus == nullptr || gdk == nullptr) return std::nullopt;
  Window focus = None;
  int revert_to = 0;
  get_input_focus(gdk_x11_display_get_xdisplay(display), &focus, &revert_to);
  return focus == gdk_x11_window_get_xid(gdk);
}

}  // namespace

// Navigation and new-window requests go to the window's hooks; responses and everything else keep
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

// Addresses, load events, navigation and new-window requests of a window's webview or of a
// child webview; `ctx` is owned by the webview.
void GtkWindowShell::connect_webview_signals(WebKitWebView* view, SignalContext* ctx) {
  g_signal_connect(view, "notify::uri", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer data) {
                     auto* c = static_cast<SignalContext*>(data);
                     c->shell->note_url(*c, current_uri(v));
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
  // window.open() asks for a new webview directly, without a new-window policy decision.
  g_signal_connect(view, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer data) -> GtkWidget* {
                     auto* c = static_cast<SignalContext*>(data);
                     WebKitURIRequest* request = webkit_navigation_action_get_request(action);
                     const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
                     if (c->on_new_window)
                       c->on_new_window(c->label, uri ? uri : "", webkit_navigation_action_is_user_gesture(action));
                     return nullptr;
                   }),
                   ctx);
}

void GtkWindowShell::note_url(const SignalContext& ctx, const std::string& url) {
  std::lock_guard lock(mirror_mutex_);
  auto& mirror = ctx.child ? child_mirror_ : mirror_;
  auto it = mirror.find(ctx.label);
  if (it != mirror.end()) it->second.url = url;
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
    on_window_focus_ = nullptr;
    on_drag_drop_ = nullptr;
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
    if (spec.keep_above) gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    if (spec.skip_taskbar) {
      gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
      gtk_window_set_skip_pager_hint(GTK_WINDOW(window), TRUE);
    }

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* menu_slot = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* overlay = gtk_overlay_new();
    // GtkOverlay has no window of its own, so its children would be clipped by the toplevel only.
    GtkWidget* page_area = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(page_area), TRUE);
    gtk_container_add(GTK_CONTAINER(page_area), overlay);
    gtk_box_pack_start(GTK_BOX(box), menu_slot, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), page_area, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);

    WebKitUserContentManager* scripts = webkit_user_content_manager_new();
    for (const auto& source : spec.init_scripts) {
      WebKitUserScript* script = webkit_user_script_new(
          source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
          nullptr);
      webkit_user_content_manager_add_script(scripts, script);
      webkit_user_script_unref(script);
    }
    WebKitWebView* view = new_shell_webview(scripts, WebviewRole::WindowPage);
    g_object_unref(scripts);  // the webview holds its own reference
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
    repaint_page_whole(window, GTK_WIDGET(view));

    auto* ctx = new SignalContext{this, spec.label, spec.on_load, spec.on_navigation, spec.on_new_window};
    g_object_set_data_full(G_OBJECT(view), kSignalContextKey, ctx,
                           [](gpointer p) { delete static_cast<SignalContext*>(p); });

    connect_webview_signals(view, ctx);
    DownloadHook download_hook;
    if (spec.on_download) {
      download_hook = [label = spec.label, hook = spec.on_download](const DownloadEvent& event) { hook(label, event); };
    }
    set_download_hook(view, std::move(download_hook));
    take_file_drops(view, [this, label = spec.label](const DragDropEvent& event) {
      if (on_drag_drop_) on_drag_drop_(label, event);
    });
    g_signal_connect(window, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                       auto* c = static_cast<SignalContext*>(data);
                       if (c->shell->on_window_focus_) c->shell->on_window_focus_(c->label, true);
                       return FALSE;
                     }),
                     ctx);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer data) -> gboolean {
                       auto* c = static_cast<SignalContext*>(data);
                       if (x11_focus_is(w) == true) return FALSE;  // a keyboard grab, not a focus change
                       if (c->shell->on_window_focus_) c->shell->on_window_focus_(c->label, false);
                       return FALSE;
                     }),
                     ctx);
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
    report_first_frame_when_asked(window, view);
    restore_window_state(spec.label, window);
    track_window_state(spec.label, window, ctx);
    if (!spec.url.empty()) webkit_web_view_load_uri(view, spec.url.c_str());
    if (spec.theme) apply_process_theme(*spec.theme);
    gtk_widget_show_all(box);
    if (spec.visible) gtk_widget_show(window);
    created = true;
  });
  return created;
}

void GtkWindowShell::enable_window_state(std::filesystem::path file) {
  auto states = load_window_states(file);
  // Something other than a state file in its place is left as it is, and not written over.
  if (!states) return;
  window_states_ = std::move(*states);
  window_state_file_ = std::move(file);
}

void GtkWindowShell::save_window_state() {
  if (window_state_file_) save_window_states(*window_state_file_, window_states_);
}

void GtkWindowShell::restore_window_state(const std::string& label, GtkWidget* window) {
  if (!window_state_file_ || is_window_state_excluded(label)) return;
  auto it = window_states_.find(label);
  if (it == window_states_.end()) return;
  const WindowGeometry& g = it->second;
  gtk_window_set_default_size(GTK_WINDOW(window), g.width, g.height);
  // Only X11 lets a program place its own windows.
  if (g.x && g.y && GDK_IS_X11_DISPLAY(gtk_widget_get_display(window))) {
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_NONE);
    gtk_window_move(GTK_WINDOW(window), *g.x, *g.y);
  }
  if (g.maximized) gtk_window_maximize(GTK_WINDOW(window));
  if (g.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
}

gboolean GtkWindowShell::SignalContext::on_configure(GtkWidget* window, GdkEvent*, gpointer data) {
  auto* c = static_cast<SignalContext*>(data);
  auto& g = c->shell->window_states_[c->label];
  // The remembered size is the normal one: a maximized window keeps the size it returns to.
  if (g.maximized || g.fullscreen) return FALSE;
  gtk_window_get_size(GTK_WINDOW(window), &g.width, &g.height);
  if (GDK_IS_X11_DISPLAY(gtk_widget_get_display(window))) {
    int x = 0;
    int y = 0;
    gtk_window_get_position(GTK_WINDOW(window), &x, &y);
    g.x = x;
    g.y = y;
  }
  return FALSE;
}

gboolean GtkWindowShell::SignalContext::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* c = static_cast<SignalContext*>(data);
  auto& g = c->shell->window_states_[c->label];
  g.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  g.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

gboolean GtkWindowShell::SignalContext::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<SignalContext*>(data)->shell->save_window_state();
  return FALSE;
}

void GtkWindowShell::track_window_state(const std::string& label, GtkWidget* window, SignalContext* ctx) {
  if (!window_state_file_ || is_window_state_excluded(label)) return;
  g_signal_connect(window, "configure-event", G_CALLBACK(SignalContext::on_configure), ctx);
  g_signal_connect(window, "window-state-event", G_CALLBACK(SignalContext::on_window_state), ctx);
  g_signal_connect(window, "delete-event", G_CALLBACK(SignalContext::on_delete), ctx);
}

namespace {

// The window shell's own menu items. Edit items run WebKit's editing commands, so the usual keys
// keep working in pages even though the menu bar's accelerators take them first.
void run_native_item(GtkWidget* window, WebKitWebView* view, std::string_view role) {
  static const std::pair<const char*, const char*> kEditing[] = {
      {"undo", WEBKIT_EDITING_COMMAND_UNDO}, {"redo", WEBKIT_EDITING_COMMAND_REDO},
      {"cut", WEBKIT_EDITING_COMMAND_CUT},   {"copy", WEBKIT_EDITING_COMMAND_COPY},
      {"paste", WEBKIT_EDITING_COMMAND_PASTE}, {"select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
  };
  for (auto [name, command] : kEditing) {
    if (role == name) {
      webkit_web_view_execute_editing_command(view, command);
      return;
    }
  }
  GtkWindow* w = GTK_WINDOW(window);
  if (role == "minimize") gtk_window_iconify(w);
  else if (role == "zoom") gtk_window_is_maximized(w) ? gtk_window_unmaximize(w) : gtk_window_maximize(w);
  else if (role == "full-screen") {
    GdkWindow* gdk = gtk_widget_get_window(window);
    bool full = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
    full ? gtk_window_unfullscreen(w) : gtk_window_fullscreen(w);
  } else if (role == "close-window") gtk_window_close(w);
  else if (role == "hide") gtk_widget_hide(window);
  else if (role == "bring-all-to-front") gtk_window_present(w);
}

}  // namespace

void GtkWindowShell::set_menu_bar(const std::string& label, Menu menu, MenuActivation on_activate) {
  run_on_main([this, label, menu = std::move(menu), on_activate = std::move(on_activate)] {
    auto it = widgets_.find(label);
    if (it == widgets_.end()) return;
    const Widgets w = it->second;
    auto route = [this, label, on_activate](const std::string& id) {
      constexpr std::string_view kNative = "native:";
      if (id.starts_with(kNative)) {
        auto found = widgets_.find(label);
        if (found != widgets_.end())
          run_native_item(found->second.window, found->second.webview, std::string_view(id).substr(kNative.size()));
        return;
      }
      if (on_activate) on_activate(id);
    };
    // A rebuilt bar brings a new accelerator group; the old one must go, or its keys would fire
    // items that no longer exist.
    auto* previous = static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(w.window), "corvantel-accelerators"));
    if (previous) gtk_window_remove_accel_group(GTK_WINDOW(w.window), previous);
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(w.window), accelerators);
    g_object_set_data_full(G_OBJECT(w.window), "corvantel-accelerators", accelerators, g_object_unref);

    GList* old = gtk_container_get_children(GTK_CONTAINER(w.menu_slot));
    for (GList* child = old; child; child = child->next) gtk_widget_destroy(GTK_WIDGET(child->data));
    g_list_free(old);
    gtk_box_pack_start(GTK_BOX(w.menu_slot), build_gtk_menu_bar(menu, route, accelerators), FALSE, FALSE, 0);
  });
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

bool GtkWindowShell::has_focus_impl(const std::string& label) const {
  bool focused = false;
  // The widgets map is main-thread state; a closed main loop leaves the answer false.
  run_on_main_sync([&] {
    auto it = widgets_.find(label);
    if (it == widgets_.end()) return;
    GtkWidget* window = it->second.window;
    // While a global shortcut's grab is active GTK reports no focus; the server still knows.
    focused = gtk_window_has_toplevel_focus(GTK_WINDOW(window)) ||
              (gtk_widget_get_visible(window) && x11_focus_is(window) == true);
  });
  return focused;
}

void GtkWindowShell::close_impl(const std::string& label) {
  with_widgets(label, [](const Widgets& w) { gtk_widget_destroy(w.window); });
}

void GtkWindowShell::destroy_impl(const std::string& label) {
  run_on_main_sync([&] {
    auto it = widgets_.find(label);
    if (it != widgets_.end()) gtk_widget_destroy(it->second.window);
  });
}

void GtkWindowShell::center_impl(const std::string& label) {
  with_widgets(label, [](const Widgets& w) {
    GdkDisplay* display = gtk_widget_get_display(w.window);
    GdkWindow* gdk = gtk_widget_get_window(w.window);
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(w.window), &width, &height);
    gtk_window_move(GTK_WINDOW(w.window), area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  });
}

void GtkWindowShell::set_inner_size_impl(const std::string& label, int width, int height) {
  with_widgets(label, [width, height](const Widgets& w) { gtk_window_resize(GTK_WINDOW(w.window), width, height); });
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

std::optional<bool> GtkWindowShell::is_visible_impl(const std::string& label) const {
  std::optional<bool> visible;
  run_on_main_sync([&] {
    auto it = widgets_.find(label);
    if (it != widgets_.end()) visible = gtk_widget_get_visible(it->second.window) != FALSE;
  });
  return visible;
}

std::optional<bool> GtkWindowShell::is_minimized_impl(const std::string& label) const {
  std::optional<bool> minimized;
  run_on_main_sync([&] {
    auto it = widgets_.find(label);
    if (it == widgets_.end()) return;
    // A window never mapped has no GdkWindow yet, and so cannot be minimized.
    GdkWindow* gdk = gtk_widget_get_window(it->second.window);
    minimized = gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  });
  return minimized;
}

void GtkWindowShell::set_theme_impl(const std::string& label, WindowTheme theme) {
  // Waited for, so that a colour-scheme question that follows (even on the main thread, where
  // queued work would run later) sees the new theme.
  run_on_main_sync([&] {
    if (widgets_.contains(label)) apply_process_theme(theme);
  });
}

std::optional<ColorScheme> GtkWindowShell::color_scheme_impl(const std::string& label) const {
  if (!has_window_impl(label)) return std::nullopt;
  std::optional<ColorScheme> scheme;
  run_on_main_sync([&] { scheme = process_color_scheme(); });
  return scheme;
}

std::optional<std::string> GtkWindowShell::webview_url_impl(const std::string& label) const {
  std::lock_guard lock(mirror_mutex_);
  auto it = mirror_.find(label);
  if (it != mirror_.end()) return it->second.url;
  auto child = child_mirror_.find(label);
  if (child != child_mirror_.end()) return child->second.url;
  return std::nullopt;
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

GtkWidget* GtkWindowShell::shown_window_widget(const std::string& label) const {
  GtkWidget* window = window_widget(label);
  return window != nullptr && gtk_widget_get_mapped(window) ? window : nullptr;
}

GtkWidget* GtkWindowShell::menu_slot(const std::string& label) const {
  auto it = widgets_.find(label);
  return it == widgets_.end() ? nullptr : it->second.menu_slot;
}

WebKitWebView* GtkWindowShell::child_webview_widget(const std::string& label) const {
  auto it = children_.find(label);
  return it == children_.end() ? nullptr : it->second.view;
}

GtkWidget* GtkWindowShell::overlay(const std::string& label) const {
  auto it = widgets_.find(label);
  return it == widgets_.end() ? nullptr : it->second.overlay;
}


// --- child webviews -----------------------------------------------------------------------------

namespace {

constexpr const char* kChildPlaceKey = "corvantel-child-place";
constexpr const char* kPlacesChildrenKey = "corvantel-places-children";
constexpr const char* kMainLoopEnded = "the main loop has ended";

std::string no_webview(const std::string& label) { return "There is no webview " + label; }

// Where a child webview lies in its overlay, in logical pixels; owned by the webview.
struct ChildPlace {
  GdkRectangle area{};
};

// The overlay asks where each of its children goes whenever it lays them out. Children are placed
// exactly as asked, whatever their preferred size, which the page rectangle decides instead.
gboolean place_child(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer) {
  auto* place = static_cast<ChildPlace*>(g_object_get_data(G_OBJECT(widget), kChildPlaceKey));
  if (place == nullptr) return FALSE;
  *allocation = place->area;
  return TRUE;
}

ChildPlace* place_of(WebKitWebView* view) {
  return static_cast<ChildPlace*>(g_object_get_data(G_OBJECT(view), kChildPlaceKey));
}

}  // namespace

Result<void> GtkWindowShell::add_child_webview_impl(const std::string& window_label, const ChildWebviewSpec& spec) {
  std::optional<Result<void>> outcome;
  run_on_main_sync([&] {
    auto window = widgets_.find(window_label);
    if (window == widgets_.end()) {
      outcome = fail("There is no window " + window_label);
      return;
    }
    if (widgets_.contains(spec.label) || children_.contains(spec.label)) {
      outcome = fail("A webview labelled " + spec.label + " exists already");
      return;
    }
    GtkWidget* overlay = window->second.overlay;
    if (!g_object_get_data(G_OBJECT(overlay), kPlacesChildrenKey)) {
      g_signal_connect(overlay, "get-child-position", G_CALLBACK(place_child), nullptr);
      g_object_set_data(G_OBJECT(overlay), kPlacesChildrenKey, GINT_TO_POINTER(1));
    }
    // A script set of its own, left empty: no page API and no app script reaches a tab's page.
    WebKitUserContentManager* scripts = webkit_user_content_manager_new();
    WebKitWebView* view = new_shell_webview(scripts, WebviewRole::Tab);
    g_object_unref(scripts);
    auto* place = new ChildPlace{{clamp_child_coordinate(spec.x), clamp_child_coordinate(spec.y),
                                  clamp_child_size(spec.width), clamp_child_size(spec.height)}};
    g_object_set_data_full(G_OBJECT(view), kChildPlaceKey, place, [](gpointer p) { delete static_cast<ChildPlace*>(p); });
    auto* ctx = new SignalContext{this, spec.label, spec.on_load, spec.on_navigation, spec.on_new_window, true};
    g_object_set_data_full(G_OBJECT(view), kSignalContextKey, ctx,
                           [](gpointer p) { delete static_cast<SignalContext*>(p); });
    connect_webview_signals(view, ctx);
    g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                       auto* c = static_cast<SignalContext*>(data);
                       c->shell->forget_child(c->label, WEBKIT_WEB_VIEW(widget));
                     }),
                     ctx);
    children_[spec.label] = Child{view, overlay};
    {
      std::lock_guard lock(mirror_mutex_);
      child_mirror_[spec.label] = Mirror{};
    }
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    if (!spec.url.empty()) webkit_web_view_load_uri(view, spec.url.c_str());
    if (spec.take_focus) gtk_widget_grab_focus(GTK_WIDGET(view));
    outcome.emplace();
  });
  return outcome ? *outcome : fail(kMainLoopEnded);
}

std::vector<std::string> GtkWindowShell::child_webview_labels_impl() const {
  std::lock_guard lock(mirror_mutex_);
  std::vector<std::string> labels;
  for (const auto& [label, m] : child_mirror_) labels.push_back(label);
  return labels;
}

void GtkWindowShell::forget_child(const std::string& label, WebKitWebView* view) {
  auto it = children_.find(label);
  if (it == children_.end() || it->second.view != view) return;
  children_.erase(it);
  std::lock_guard lock(mirror_mutex_);
  child_mirror_.erase(label);
}

Result<void> GtkWindowShell::with_child(const std::string& label, std::function<void(const Child&)> fn) {
  {
    std::lock_guard lock(mirror_mutex_);
    if (!child_mirror_.contains(label)) return fail(no_webview(label));
  }
  return act_on_child(label, std::move(fn));
}

Result<void> GtkWindowShell::act_on_child(const std::string& label, std::function<void(const Child&)> fn) {
  auto act = [this, label, fn = std::move(fn)] {
    auto it = children_.find(label);
    if (it != children_.end()) fn(it->second);
  };
  if (is_main_thread()) {
    act();
    return {};
  }
  if (!try_run_on_main(std::move(act))) return fail(kMainLoopEnded);
  return {};
}

Result<void> GtkWindowShell::set_child_position_impl(const std::string& label, double x, double y) {
  return with_child(label, [x, y](const Child& c) {
    ChildPlace* place = place_of(c.view);
    place->area.x = clamp_child_coordinate(x);
    place->area.y = clamp_child_coordinate(y);
    gtk_widget_queue_allocate(c.overlay);
  });
}

Result<void> GtkWindowShell::set_child_size_impl(const std::string& label, double width, double height) {
  return with_child(label, [width, height](const Child& c) {
    ChildPlace* place = place_of(c.view);
    place->area.width = clamp_child_size(width);
    place->area.height = clamp_child_size(height);
    gtk_widget_queue_allocate(c.overlay);
  });
}

Result<void> GtkWindowShell::show_child_impl(const std::string& label, std::function<bool()> still_wanted) {
  return with_child(label, [still_wanted = std::move(still_wanted)](const Child& c) {
    if (!still_wanted || still_wanted()) gtk_widget_show(GTK_WIDGET(c.view));
  });
}

Result<void> GtkWindowShell::hide_child_impl(const std::string& label) {
  return with_child(label, [](const Child& c) { gtk_widget_hide(GTK_WIDGET(c.view)); });
}

Result<void> GtkWindowShell::close_child_impl(const std::string& label) {
  // The destruction waits its turn on the main thread, but a closed tab must be gone from every
  // list and refuse every request from the moment its close is accepted: a caller that lists
  // the tabs right after closing one must not see it.
  {
    std::lock_guard lock(mirror_mutex_);
    if (child_mirror_.erase(label) == 0) return fail(no_webview(label));
  }
  return act_on_child(label, [](const Child& c) { gtk_widget_destroy(GTK_WIDGET(c.view)); });
}

Result<void> GtkWindowShell::eval_in_child_impl(const std::string& label, const std::string& script) {
  return with_child(label, [script](const Child& c) {
    webkit_web_view_evaluate_javascript(c.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  });
}

Result<void> GtkWindowShell::navigate_child_impl(const std::string& label, const std::string& url) {
  return with_child(label, [url](const Child& c) { webkit_web_view_load_uri(c.view, url.c_str()); });
}

namespace {

// WebKit answers a cookie read from its network process; a process that never answers must not
// hold the command's thread forever.
constexpr auto kCookieWait = std::chrono::seconds(10);

// Shared by the waiting thread and the main thread's callback, which may come after the wait
// gave up.
struct CookieWait {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<Result<std::vector<Cookie>>> answer;
  void settle(Result<std::vector<Cookie>> value) {
    {
      std::lock_guard lock(mutex);
      if (!answer) answer = std::move(value);
    }
    done.notify_all();
  }
};

}  // namespace

Result<std::vector<Cookie>> GtkWindowShell::read_child_cookies(const std::string& label,
                                                               const std::optional<std::string>& url) {
  if (is_main_thread()) return fail("cookies are read off the main thread");
  {
    std::lock_guard lock(mirror_mutex_);
    if (!child_mirror_.contains(label)) return fail(no_webview(label));
  }
  auto wait = std::make_shared<CookieWait>();
  bool posted = try_run_on_main([this, label, url, wait] {
    auto it = children_.find(label);
    if (it == children_.end()) {
      wait->settle(fail(no_webview(label)));
      return;
    }
    fetch_webview_cookies(it->second.view, url, [wait](Result<std::vector<Cookie>> answer) {
      wait->settle(std::move(answer));
    });
  });
  if (!posted) return fail(kMainLoopEnded);
  std::unique_lock lock(wait->mutex);
  if (!wait->done.wait_for(lock, kCookieWait, [&] { return wait->answer.has_value(); })) {
    return fail("The cookie store did not answer");
  }
  return *wait->answer;
}

Result<std::vector<Cookie>> GtkWindowShell::child_cookies_for_impl(const std::string& label, const std::string& url) {
  return read_child_cookies(label, url);
}

Result<std::vector<Cookie>> GtkWindowShell::child_cookies_impl(const std::string& label) {
  return read_child_cookies(label, std::nullopt);
}

Result<void> GtkWindowShell::delete_child_cookie_impl(const std::string& label, const Cookie& cookie) {
  return with_child(label, [cookie](const Child& c) { delete_webview_cookie(c.view, cookie); });
}

}  // namespace corvantel::platform
