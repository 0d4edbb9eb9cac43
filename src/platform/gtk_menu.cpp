#include "platform/gtk_menu.hpp"

#include <gtk/gtk.h>

namespace corvantel::platform {
namespace {

struct Activation {
  MenuActivation on_activate;
  std::string id;
};

GtkWidget* build_item(const MenuItem& item, const MenuActivation& on_activate, GtkAccelGroup* accelerators) {
  if (item.kind == MenuItem::Kind::Separator) return gtk_separator_menu_item_new();

  // Plain labels: folder names contain "_", which a mnemonic label would swallow.
  GtkWidget* widget = item.kind == MenuItem::Kind::Check ? gtk_check_menu_item_new_with_label(item.text.c_str())
                                                         : gtk_menu_item_new_with_label(item.text.c_str());
  gtk_widget_set_sensitive(widget, item.enabled);
  if (item.kind == MenuItem::Kind::Submenu) {
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), build_gtk_menu(item.children, on_activate, accelerators));
    return widget;
  }
  // Set the check state before connecting "activate": set_active emits it, and a handler that
  // rebuilds the menu would otherwise loop.
  if (item.kind == MenuItem::Kind::Check) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
  if (accelerators != nullptr && !item.accelerator.empty()) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(item.accelerator.c_str(), &key, &modifiers);
    if (key != 0) gtk_widget_add_accelerator(widget, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
  }
  auto* activation = new Activation{on_activate, item.id};
  g_signal_connect_data(
      widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
        auto* a = static_cast<Activation*>(data);
        if (a->on_activate) a->on_activate(a->id);
      }),
      activation, [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); }, GConnectFlags{});
  return widget;
}

}  // namespace

GtkWidget* build_gtk_menu(const Menu& menu, const MenuActivation& on_activate, GtkAccelGroup* accelerators) {
  GtkWidget* shell = gtk_menu_new();
  if (accelerators != nullptr) gtk_menu_set_accel_group(GTK_MENU(shell), accelerators);
  for (const auto& item : menu) gtk_menu_shell_append(GTK_MENU_SHELL(shell), build_item(item, on_activate, accelerators));
  gtk_widget_show_all(shell);
  return shell;
}

GtkWidget* build_gtk_menu_bar(const Menu& menu, const MenuActivation& on_activate, GtkAccelGroup* accelerators) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& item : menu) gtk_menu_shell_append(GTK_MENU_SHELL(bar), build_item(item, on_activate, accelerators));
  gtk_widget_show_all(bar);
  return bar;
}

}  // namespace corvantel::platform
