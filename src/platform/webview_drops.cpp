#include "platform/webview_drops.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/drag_session.hpp"

namespace corvantel::platform {
namespace {

constexpr const char* kDropSiteKey = "corvantel-drop-site";
constexpr const char* kUriListTarget = "text/uri-list";

// Owned by the webview (freed with it).
struct DropSite {
  std::function<void(const DragDropEvent&)> report;
  DragSession session;
  // The drag being taken; compared only, never used after its drag ended.
  GdkDragContext* context = nullptr;
  guint settle_source = 0;

  ~DropSite() {
    if (settle_source != 0) g_source_remove(settle_source);
  }
};

DropSite* site_of(GtkWidget* widget) { return static_cast<DropSite*>(g_object_get_data(G_OBJECT(widget), kDropSiteKey)); }

// Another program's drag that carries files. A drag whose source widget is known started in this
// process (the page itself, or another window of the shell) and stays WebKit's.
bool is_file_drag_from_elsewhere(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  const GdkAtom uri_list = gdk_atom_intern_static_string(kUriListTarget);
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
  }
  return false;
}

// Local paths of the "file:" addresses, in order. An address naming another host would name a
// different file here, so it is left out like any address that is not a file.
std::vector<std::string> local_paths(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  if (uris == nullptr) return paths;
  for (gchar** uri = uris; *uri; ++uri) {
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(*uri, &host, nullptr);
    const bool local = host == nullptr || g_strcmp0(host, "localhost") == 0 || g_strcmp0(host, g_get_host_name()) == 0;
    if (path && local) paths.emplace_back(path);
    g_free(path);
    g_free(host);
  }
  g_strfreev(uris);
  return paths;
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  DropSite* site = site_of(widget);
  if (!is_file_drag_from_elsewhere(context)) return FALSE;
  site->context = context;
  const DragDropEvent event = site->session.motion();
  const GdkDragAction offered = gdk_drag_context_get_actions(context);
  gdk_drag_status(context, (offered & GDK_ACTION_COPY) ? GDK_ACTION_COPY : gdk_drag_context_get_suggested_action(context),
                  time);
  site->report(event);
  return TRUE;
}

gboolean settle_after_leave(gpointer data) {
  auto* site = static_cast<DropSite*>(data);
  site->settle_source = 0;
  if (auto event = site->session.settle()) {
    site->context = nullptr;
    site->report(*event);
  }
  return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
  DropSite* site = site_of(widget);
  if (!site->session.active() || context != site->context) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  site->session.leave();
  // Idle priority runs after the drop that GTK may be delivering in this same event.
  if (site->settle_source == 0) site->settle_source = g_idle_add(settle_after_leave, site);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  DropSite* site = site_of(widget);
  if (!site->session.active() || context != site->context) return FALSE;
  site->session.drop();
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(kUriListTarget), time);
  return TRUE;
}

void on_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
                      gpointer) {
  DropSite* site = site_of(widget);
  if (!site->session.dropping() || context != site->context) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  // A failed transfer arrives too, with no data: the page still hears that the drop happened.
  auto event = site->session.dropped(local_paths(data));
  site->context = nullptr;
  gtk_drag_finish(context, TRUE, FALSE, time);
  if (event) site->report(*event);
}

}  // namespace

void take_file_drops(WebKitWebView* view, std::function<void(const DragDropEvent&)> report) {
  auto* site = new DropSite{std::move(report), {}};
  g_object_set_data_full(G_OBJECT(view), kDropSiteKey, site, [](gpointer p) { delete static_cast<DropSite*>(p); });
  // Connected before WebKit's own handling runs: a handled motion or drop stops the emission, and
  // a taken drag's leave and data stop it explicitly.
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), nullptr);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), nullptr);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), nullptr);
}

}  // namespace corvantel::platform
