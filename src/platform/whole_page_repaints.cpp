#include "platform/whole_page_repaints.hpp"

#include <gtk/gtk.h>

namespace corvantel::platform {
namespace {

// GTK 3.24 (measured on 3.24.38 with WebKitGTK 2.50.6) draws a composited webview with
// gdk_cairo_draw_from_gl, which flips the clip of a repaint of part of the window top to bottom:
// the part is drawn from the wrong rows of the page, so what must be drawn again (where a tab
// closed, hid or moved, where a menu or dialog closed, where another window stopped covering the
// page) stays blank or shows another part of the page. Drawn whole, the page has no clip to flip.
//
// The handler runs whenever part of the toplevel or of any window inside it is invalidated,
// before the region is queued for the next frame, so the widened region is drawn in that same
// frame. A repaint that misses the page (the menu bar alone) stays as small as it was; one that
// touches it costs the page area's full repaint, which a composited page does in one GL draw.
// Remove together with the compositing choice in new_shell_webview once GTK 3 draws clipped GL
// content right.
constexpr const char* kPageKey = "corvantel-repaint-page-whole";

void widen_to_page(GdkWindow* window, cairo_region_t* region) {
  gpointer owner = nullptr;
  gdk_window_get_user_data(window, &owner);
  if (owner == nullptr) return;
  auto* page = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(owner), kPageKey));
  if (page == nullptr || !gtk_widget_get_mapped(page)) return;
  int x = 0;
  int y = 0;
  if (!gtk_widget_translate_coordinates(page, GTK_WIDGET(owner), 0, 0, &x, &y)) return;
  const cairo_rectangle_int_t area{x, y, gtk_widget_get_allocated_width(page), gtk_widget_get_allocated_height(page)};
  if (cairo_region_contains_rectangle(region, &area) == CAIRO_REGION_OVERLAP_PART)
    cairo_region_union_rectangle(region, &area);
}

void set_handler(GtkWidget* window) {
  gdk_window_set_invalidate_handler(gtk_widget_get_window(window), widen_to_page);
}

}  // namespace

void repaint_page_whole(GtkWidget* window, GtkWidget* page) {
  g_object_set_data(G_OBJECT(window), kPageKey, page);
  // A toplevel keeps its GdkWindow until it is unrealized, and gets a new one if realized again.
  g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer) { set_handler(w); }), nullptr);
  if (gtk_widget_get_realized(window)) set_handler(window);
}

}  // namespace corvantel::platform
