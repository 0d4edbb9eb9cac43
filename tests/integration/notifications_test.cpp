// Desktop notifications against a stand-in notification server on the test's private session bus.

#include "platform/notifications.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace corvantel::platform {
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

// Runs on its own thread and connection, so the shell's blocking calls can be answered.
class StandInNotificationServer {
 public:
  explicit StandInNotificationServer(bool body_markup) : body_markup_(body_markup) {
    thread_ = std::thread([this] { run(); });
    while (!ready_) std::this_thread::yield();
  }
  ~StandInNotificationServer() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void run() {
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

  bool body_markup_;
  std::thread thread_;
  std::atomic<bool> ready_{false};
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

TEST(Notifications, OneNotifyCallWithOnlyTitleAndBody) {
  StandInNotificationServer server(false);
  show_notification("Studio wants to pair with this computer", "Open Corvantel to compare the six digits <b>now</b>.");
  auto calls = server.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0],
            "('Corvantel', 0, '', 'Studio wants to pair with this computer', "
            "'Open Corvantel to compare the six digits <b>now</b>.', [], {}, -1)");
}

TEST(Notifications, BodiesAreEscapedForServersThatRenderMarkup) {
  StandInNotificationServer server(true);
  show_notification("Done", "a <b>bold</b> & odd <a href='x'>link</a>");
  auto calls = server.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("'a &lt;b&gt;bold&lt;/b&gt; &amp; odd &lt;a href=&apos;x&apos;&gt;link&lt;/a&gt;'"),
            std::string::npos)
      << calls[0];
}

}  // namespace
}  // namespace corvantel::platform
