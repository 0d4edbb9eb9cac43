#include "support/notification_server.hpp"

#include <gio/gio.h>

namespace corvantel::test {
namespace {

constexpr const char* kServerXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
  </interface>
</node>)";

}  // namespace

StandInNotificationServer::StandInNotificationServer(bool body_markup) : body_markup_(body_markup) {
  thread_ = std::thread([this] { run(); });
  while (!ready_) std::this_thread::yield();
}

StandInNotificationServer::~StandInNotificationServer() {
  g_main_loop_quit(loop_);
  thread_.join();
}

std::vector<std::string> StandInNotificationServer::calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

void StandInNotificationServer::run() {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  loop_ = g_main_loop_new(context, FALSE);
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kServerXml, nullptr);
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
         GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<StandInNotificationServer*>(data);
        if (g_strcmp0(method, "GetCapabilities") == 0) {
          const gchar* with[] = {"body", "body-markup", nullptr};
          const gchar* without[] = {"body", nullptr};
          g_dbus_method_invocation_return_value(invocation,
                                                g_variant_new("(^as)", self->body_markup_ ? with : without));
          return;
        }
        gchar* text = g_variant_print(params, FALSE);
        {
          std::lock_guard lock(self->mutex_);
          self->calls_.emplace_back(text);
        }
        g_free(text);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
      },
      nullptr, nullptr, {nullptr}};
  g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, this, nullptr,
                                    nullptr);
  g_dbus_node_info_unref(node);
  GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", "org.freedesktop.Notifications", 4u), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (owned) g_variant_unref(owned);
  ready_ = true;
  g_main_loop_run(loop_);
  g_object_unref(bus);
  g_main_loop_unref(loop_);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

}  // namespace corvantel::test
