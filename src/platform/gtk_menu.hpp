#pragma once
// GTK widgets from menu records. Main thread only.

#include <functional>
#include <string>

#include "platform/menu_model.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkAccelGroup GtkAccelGroup;

namespace corvantel::platform {

using MenuActivation = std::function<void(const std::string& id)>;

// A GtkMenu (floating reference) whose items call `on_activate` with their id. Accelerators go
// into `accelerators` when it is given.
GtkWidget* build_gtk_menu(const Menu& menu, const MenuActivation& on_activate, GtkAccelGroup* accelerators = nullptr);

// A GtkMenuBar of the top-level submenus of `menu`.
GtkWidget* build_gtk_menu_bar(const Menu& menu, const MenuActivation& on_activate, GtkAccelGroup* accelerators);

}  // namespace corvantel::platform
