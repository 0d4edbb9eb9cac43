#include "platform/single_instance.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <utility>

namespace corvantel::platform {
namespace {

constexpr const char* kObjectPath = "/ai/tessmor/corvantel/SingleInstance";
constexpr const char* kInterface = "ai.tessmor.corvantel.SingleInstance";
constexpr const char* kIntrospection = R"(<node>
  <interface name="ai.tessmor.corvantel.SingleInstance">
    <method name="ExecuteCallback">
      <arg type="aay" name="args" direction="in"/>
      <arg type="ay" name="cwd" direction="in"/>
    </method>
  </interface>
</node>)";
constexpr int kForwardTimeoutMs = 10000;
constexpr int kReleaseTimeoutMs = 5000;

// The connection that owns the name, kept for release_single_instance.
struct OwnedName {
  std::mutex mutex;
  GDBusConnection* bus = nullptr;
  guint registration = 0;
  std::string name;
};

OwnedName& owned_name() {
  static OwnedName* owned = new OwnedName();  // leaked: threads may release it during exit
  return *owned;
}

GVariant* byte_string(const std::string& text) {
  return g_variant_new_bytestring(text.c_str());
}

GVariant* byte_string_array(const std::vector<std::string>& items) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("aay"));
  for (const auto& item : items) g_variant_builder_add_value(&builder, byte_string(item));
  return g_variant_builder_end(&builder);
}

// The session bus admits only the user's own processes in the usual configuration, but a bus can
// be shared: accept forwarded arguments only from a peer running as our own user.
bool sender_is_our_user(GDBusConnection* connection, const char* sender) {
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetConnectionUnixUser",
                                                g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply == nullptr) return false;
  guint32 uid = 0;
  g_variant_get(reply, "(u)", &uid);
  g_variant_unref(reply);
  return uid == static_cast<guint32>(getuid());
}

void handle_method(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  if (g_strcmp0(method, "ExecuteCallback") != 0) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "unknown method");
    return;
  }
  if (!sender_is_our_user(connection, sender)) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED, "not our user");
    return;
  }
  std::vector<std::string> args;
  GVariantIter* iter = nullptr;
  const gchar* cwd = nullptr;
  g_variant_get(parameters, "(aay^ay)", &iter, &cwd);
  GVariant* item = nullptr;
  while ((item = g_variant_iter_next_value(iter)) != nullptr) {
    args.emplace_back(g_variant_get_bytestring(item));
    g_variant_unref(item);
  }
  g_variant_iter_free(iter);
  std::string working_folder = cwd ? cwd : "";
  g_free(const_cast<gchar*>(cwd));
  // Answer first, so the second process can end while the running instance acts.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  const auto& handler = *static_cast<SecondStartHandler*>(data);
  handler(std::move(args), std::move(working_folder));
}

const GDBusInterfaceVTable kVTable = {handle_method, nullptr, nullptr, {nullptr}};

bool forward_to_owner(GDBusConnection* bus, const std::string& bus_name, const std::vector<std::string>& args,
                      const std::string& working_folder) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, bus_name.c_str(), kObjectPath, kInterface, "ExecuteCallback",
      g_variant_new("(@aay@ay)", byte_string_array(args), byte_string(working_folder)), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kForwardTimeoutMs, nullptr, &error);
  if (reply == nullptr) {
    std::fprintf(stderr, "corvantel: could not hand the start to the running instance: %s\n", error->message);
    g_error_free(error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

}  // namespace

InstanceRole claim_single_instance(const std::string& bus_name, const std::vector<std::string>& args,
                                   const std::string& working_folder, SecondStartHandler on_second_start) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "corvantel: no session bus, so a second start opens a second instance: %s\n",
                 error->message);
    g_error_free(error);
    return InstanceRole::Standalone;
  }

  // Register the object before asking for the name, so no call can arrive before it exists.
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  auto* handler = new SecondStartHandler(std::move(on_second_start));
  guint registration = g_dbus_connection_register_object(
      bus, kObjectPath, node->interfaces[0], &kVTable, handler,
      [](gpointer p) { delete static_cast<SecondStartHandler*>(p); }, &error);
  g_dbus_node_info_unref(node);
  if (registration == 0) {
    std::fprintf(stderr, "corvantel: no single-instance object on the session bus: %s\n", error->message);
    g_error_free(error);
    g_object_unref(bus);
    return InstanceRole::Standalone;
  }

  // DO_NOT_QUEUE: exactly one process is the owner; the others learn it at once.
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", bus_name.c_str(), 4u /* DO_NOT_QUEUE */),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (reply == nullptr) {
    std::fprintf(stderr, "corvantel: cannot claim %s on the session bus: %s\n", bus_name.c_str(), error->message);
    g_error_free(error);
    g_dbus_connection_unregister_object(bus, registration);
    g_object_unref(bus);
    return InstanceRole::Standalone;
  }
  guint32 outcome = 0;
  g_variant_get(reply, "(u)", &outcome);
  g_variant_unref(reply);

  constexpr guint32 kPrimaryOwner = 1, kAlreadyOwner = 4;
  if (outcome == kPrimaryOwner || outcome == kAlreadyOwner) {
    // The connection stays open for the life of the process, or until a relaunch releases it.
    auto& owned = owned_name();
    std::lock_guard lock(owned.mutex);
    owned.bus = bus;
    owned.registration = registration;
    owned.name = bus_name;
    return InstanceRole::Primary;
  }
  g_dbus_connection_unregister_object(bus, registration);
  bool forwarded = forward_to_owner(bus, bus_name, args, working_folder);
  g_object_unref(bus);
  return forwarded ? InstanceRole::Forwarded : InstanceRole::Standalone;
}

void release_single_instance() {
  auto& owned = owned_name();
  GDBusConnection* bus = nullptr;
  guint registration = 0;
  std::string name;
  {
    std::lock_guard lock(owned.mutex);
    bus = std::exchange(owned.bus, nullptr);
    registration = std::exchange(owned.registration, 0u);
    name = std::move(owned.name);
  }
  if (bus == nullptr) return;
  // The name goes first and the object after it: a second start that finds the name taken must
  // still find the object to hand its start to, or it would run as a second copy. Closing alone is
  // not enough either: the bus drops the name only when it notices the hang-up, which can come
  // after a new process has asked for it. The reply to ReleaseName is that notice.
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", name.c_str()),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kReleaseTimeoutMs,
                                                nullptr, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
  } else {
    std::fprintf(stderr, "corvantel: could not give up %s on the session bus: %s\n", name.c_str(), error->message);
    g_error_free(error);
  }
  g_dbus_connection_unregister_object(bus, registration);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
}

}  // namespace corvantel::platform
