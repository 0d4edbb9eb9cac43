#include "platform/single_instance.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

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
// An owner answers once its event loop runs, which for a start that has just become the owner
// comes after its window is built; on a loaded machine that takes seconds. Past this limit the
// owner counts as hung.
constexpr int kHandOverTimeoutMs = 25000;
constexpr int kReleaseTimeoutMs = 5000;
// Each round is a claim and, when the name is taken, one hand-over. A round is spent only when
// the owner went away before answering, so a few cover an owner quitting and the start that won
// the name after it quitting too; the bound keeps a start from circling for ever.
constexpr int kClaimRounds = 5;

// The connection that owns the name, kept for release_single_instance.
struct OwnedName {
  std::mutex mutex;
  GDBusConnection* bus = nullptr;
  guint registration = 0;
  std::string name;
  // Set by the release: starts that reach us from then on are held here unanswered.
  bool leaving = false;
  std::vector<GDBusMethodInvocation*> held;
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

// True when the start is taken; false when it is held because the name is being given up.
bool take_or_hold(GDBusMethodInvocation* invocation) {
  auto& owned = owned_name();
  std::lock_guard lock(owned.mutex);
  if (!owned.leaving) return true;
  // No answer at all, not an error: the caller hears from the bus that we went away only when
  // the connection closes, which is after the name is free, so its next claim can win.
  owned.held.push_back(invocation);
  return false;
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
  if (!take_or_hold(invocation)) return;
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

// A connection of our own rather than the process's shared one: giving the name up closes it,
// which must not take the notifications', tray's and portal's connection with it.
GDBusConnection* open_session_bus(GError** error) {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error);
  if (address == nullptr) return nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error);
  g_free(address);
  return bus;
}

enum class Claim { Owner, Taken, Failed };

// DO_NOT_QUEUE: exactly one process is the owner; the others learn it at once.
Claim request_name(GDBusConnection* bus, const std::string& bus_name, GError** error) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", bus_name.c_str(), 4u /* DO_NOT_QUEUE */),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error);
  if (reply == nullptr) return Claim::Failed;
  guint32 outcome = 0;
  g_variant_get(reply, "(u)", &outcome);
  g_variant_unref(reply);
  constexpr guint32 kPrimaryOwner = 1, kAlreadyOwner = 4;
  return outcome == kPrimaryOwner || outcome == kAlreadyOwner ? Claim::Owner : Claim::Taken;
}

// Taken: the owner answered. OwnerGone: the bus's own answers for an owner that is no longer
// there; it closed its connection without answering (quitting, crashed, relaunching), or gave
// the name up before our call was routed, so no one has the start. NoAnswer: the owner still
// holds the name and may yet act on the start, so handing it to another would deliver it twice.
// Refused: an answer that is an error, such as an owner of another user's.
enum class HandOver { Taken, OwnerGone, NoAnswer, Refused };

HandOver failed_hand_over(const GError* error) {
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return HandOver::NoAnswer;
  const bool gone = error->domain == G_DBUS_ERROR &&
                    (error->code == G_DBUS_ERROR_NO_REPLY || error->code == G_DBUS_ERROR_SERVICE_UNKNOWN ||
                     error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER);
  return gone ? HandOver::OwnerGone : HandOver::Refused;
}

HandOver hand_over(GDBusConnection* bus, const std::string& bus_name, const std::vector<std::string>& args,
                   const std::string& working_folder, std::string& why) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, bus_name.c_str(), kObjectPath, kInterface, "ExecuteCallback",
      g_variant_new("(@aay@ay)", byte_string_array(args), byte_string(working_folder)), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kHandOverTimeoutMs, nullptr, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
    return HandOver::Taken;
  }
  why = error->message;
  const HandOver outcome = failed_hand_over(error);
  g_error_free(error);
  return outcome;
}

void keep_owned(GDBusConnection* bus, guint registration, const std::string& bus_name) {
  auto& owned = owned_name();
  std::lock_guard lock(owned.mutex);
  owned.bus = bus;
  owned.registration = registration;
  owned.name = bus_name;
  owned.leaving = false;
}

void close_without_name(GDBusConnection* bus, guint registration) {
  g_dbus_connection_unregister_object(bus, registration);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
}

}  // namespace

InstanceRole claim_single_instance(const std::string& bus_name, const std::vector<std::string>& args,
                                   const std::string& working_folder, SecondStartHandler on_second_start) {
  GError* error = nullptr;
  GDBusConnection* bus = open_session_bus(&error);
  if (bus == nullptr) {
    std::fprintf(stderr, "corvantel: no session bus, so a second start opens a second instance: %s\n",
                 error->message);
    g_error_free(error);
    return InstanceRole::Standalone;
  }

  // Registered before the name is asked for and kept through every round, so a start handed
  // over the moment we own the name finds the object; its call waits in the main loop's queue
  // until the loop runs.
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

  std::string why;
  for (int round = 0; round < kClaimRounds; ++round) {
    const Claim claim = request_name(bus, bus_name, &error);
    if (claim == Claim::Failed) {
      std::fprintf(stderr, "corvantel: cannot claim %s on the session bus: %s\n", bus_name.c_str(), error->message);
      g_error_free(error);
      close_without_name(bus, registration);
      return InstanceRole::Standalone;
    }
    if (claim == Claim::Owner) {
      // The connection stays open for the life of the process, or until the name is given up.
      keep_owned(bus, registration, bus_name);
      return InstanceRole::Primary;
    }
    const HandOver outcome = hand_over(bus, bus_name, args, working_folder, why);
    if (outcome == HandOver::Taken) {
      close_without_name(bus, registration);
      return InstanceRole::Forwarded;
    }
    if (outcome == HandOver::Refused) {
      std::fprintf(stderr, "corvantel: could not hand the start to the running instance: %s\n", why.c_str());
      close_without_name(bus, registration);
      return InstanceRole::Standalone;
    }
    if (outcome == HandOver::NoAnswer) break;
  }
  std::fprintf(stderr, "corvantel: could not hand the start to the running instance nor become it: %s\n",
               why.c_str());
  close_without_name(bus, registration);
  return InstanceRole::HandOverFailed;
}

void release_single_instance() {
  auto& owned = owned_name();
  GDBusConnection* bus = nullptr;
  guint registration = 0;
  std::string name;
  {
    std::lock_guard lock(owned.mutex);
    if (owned.bus == nullptr || owned.leaving) return;
    owned.leaving = true;
    bus = std::exchange(owned.bus, nullptr);
    registration = std::exchange(owned.registration, 0u);
    name = owned.name;
  }
  // Starts are held from here on, then the name goes, then the connection. Closing alone is not
  // enough: the bus drops the name only when it notices the hang-up, which can come after a
  // start has asked for it. The reply to ReleaseName is that notice; the close after it is what
  // tells each held start, through the bus, that we went away, by then without the name.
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
  // Answers to starts taken just before may still wait to be written: out before the close.
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  close_without_name(bus, registration);
  std::vector<GDBusMethodInvocation*> held;
  {
    std::lock_guard lock(owned.mutex);
    held.swap(owned.held);
  }
  for (auto* invocation : held) g_object_unref(invocation);
}

}  // namespace corvantel::platform
