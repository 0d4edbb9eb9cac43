#include "support/launcher_badge.hpp"

#include <gio/gio.h>

namespace corvantel::test {

LauncherBadgeUpdates::LauncherBadgeUpdates() {
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus_ == nullptr) return;
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params, gpointer data) {
        gchar* text = g_variant_print(params, FALSE);
        static_cast<std::vector<std::string>*>(data)->push_back(text);
        g_free(text);
      },
      &seen_, nullptr);
}

LauncherBadgeUpdates::~LauncherBadgeUpdates() {
  if (bus_ == nullptr) return;
  g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  g_object_unref(bus_);
}

void LauncherBadgeUpdates::settle() {
  if (bus_ == nullptr) return;
  // The bus answers a call only after what it sent this connection before; the signals that came
  // with them then wait in the main context.
  GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace corvantel::test
