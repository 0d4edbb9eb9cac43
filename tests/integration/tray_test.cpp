// The tray against a stand-in StatusNotifierWatcher on the test's private session bus: the icon
// registers, and its exported menu carries our items. The launcher badge signal is checked too.

#include "platform/tray.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/main_thread.hpp"
#include "support/display.hpp"
#include "support/launcher_badge.hpp"

namespace corvantel::platform {
namespace {

using namespace std::chrono_literals;

constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

struct Registration {
  std::string sender;
  std::string item;  // an object path, or a bus name
};

// Records every item that registers; answers the properties a tray library asks for.
struct StandInWatcher {
  std::vector<Registration> registrations;
  std::vector<gint32> last_menu_ids;  // dbusmenu ids of the last menu_labels() call
  std::string last_menu_path;
  GDBusConnection* bus = nullptr;

  void start() {
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method, GVariant* params,
           GDBusMethodInvocation* invocation, gpointer data) {
          auto* self = static_cast<StandInWatcher*>(data);
          if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
            const gchar* item = nullptr;
            g_variant_get(params, "(&s)", &item);
            self->registrations.push_back({sender, item});
          }
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
           gpointer) -> GVariant* {
          if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
          if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
          return g_variant_new_strv(nullptr, 0);
        },
        nullptr,
        {nullptr}};
    ASSERT_GT(g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this,
                                                nullptr, nullptr),
              0u);
    g_dbus_node_info_unref(node);
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
  }

  // A call to our own process answered while the main loop turns.
  GVariant* call(const std::string& dest, const std::string& path, const char* iface, const char* method,
                 GVariant* params) {
    struct Out {
      bool done = false;
      GVariant* value = nullptr;
    } out;
    g_dbus_connection_call(
        bus, dest.c_str(), path.c_str(), iface, method, params, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* o = static_cast<Out*>(data);
          o->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          o->done = true;
        },
        &out);
    test::pump_until([&] { return out.done; }, 10s);
    return out.value;
  }

  std::string item_path(const Registration& r) const { return r.item.starts_with("/") ? r.item : "/StatusNotifierItem"; }

  GVariant* item_property(const Registration& r, const char* name) {
    GVariant* reply = call(r.sender, item_path(r), "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (reply == nullptr) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }

  // Labels of the top level of the item's exported menu.
  std::vector<std::string> menu_labels(const Registration& r) {
    GVariant* menu = item_property(r, "Menu");
    if (menu == nullptr) return {};
    std::string menu_path = g_variant_get_string(menu, nullptr);
    last_menu_path = menu_path;
    g_variant_unref(menu);
    const gchar* wanted[] = {"label", "type", nullptr};
    GVariant* layout = call(r.sender, menu_path, "com.canonical.dbusmenu", "GetLayout",
                            g_variant_new("(ii^as)", 0, 1, wanted));
    std::vector<std::string> labels;
    last_menu_ids.clear();
    if (layout == nullptr) return labels;
    GVariant* root = g_variant_get_child_value(layout, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      GVariant* props = g_variant_get_child_value(child, 1);
      gint32 id = 0;
      g_variant_get_child(child, 0, "i", &id);
      last_menu_ids.push_back(id);
      const gchar* label = nullptr;
      const gchar* type = nullptr;
      g_variant_lookup(props, "label", "&s", &label);
      g_variant_lookup(props, "type", "&s", &type);
      labels.emplace_back(type && g_strcmp0(type, "separator") == 0 ? "---" : (label ? label : ""));
      g_variant_unref(props);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(layout);
    return labels;
  }
};

TEST(Tray, RegistersWithTheWatcherAndExportsItsMenuAndTitle) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  bind_main_thread();
  StandInWatcher watcher;
  watcher.start();

  std::vector<std::string> chosen;
  TraySpec spec;
  spec.id = "tray";
  spec.tooltip = "Corvantel";
  spec.icon = "folder";
  spec.menu = {MenuItem::item("window:main", "my_project (2 waiting)"), MenuItem::separator(),
               MenuItem::item("quit", "Quit Corvantel")};
  spec.on_activate = [&](const std::string& id) { chosen.push_back(id); };
  auto created = create_tray(spec);
  ASSERT_TRUE(created) << created.error();
  EXPECT_TRUE(tray_exists("tray"));
  EXPECT_FALSE(tray_exists("other"));

  ASSERT_TRUE(test::pump_until([&] { return !watcher.registrations.empty(); }, 10s)) << "the tray never registered";
  const auto registration = watcher.registrations.front();
  // dbusmenu labels use mnemonic syntax: the folder name's underscore must travel escaped as "__",
  // or the panel would hide it and make the next letter a mnemonic.
  EXPECT_EQ(watcher.menu_labels(registration),
            (std::vector<std::string>{"my__project (2 waiting)", "---", "Quit Corvantel"}));

  // A click in the panel reaches our handler with the item's own id.
  GVariant* clicked = watcher.call(registration.sender, watcher.last_menu_path, "com.canonical.dbusmenu",
                                   "Event", g_variant_new("(isvu)", watcher.last_menu_ids.back(), "clicked",
                                                          g_variant_new_int32(0), 0u));
  if (clicked) g_variant_unref(clicked);
  ASSERT_TRUE(test::pump_until([&] { return !chosen.empty(); }, 10s));
  EXPECT_EQ(chosen, std::vector<std::string>{"quit"});

  set_tray_menu("tray", {MenuItem::item("open-folder", "Open Folder…"), MenuItem::item("quit", "Quit Corvantel")});
  set_tray_title("tray", "3");
  ASSERT_TRUE(test::pump_until(
      [&] {
        return watcher.menu_labels(registration) == std::vector<std::string>{"Open Folder…", "Quit Corvantel"};
      },
      10s));
  GVariant* label = watcher.item_property(registration, "XAyatanaLabel");
  ASSERT_NE(label, nullptr);
  EXPECT_STREQ(g_variant_get_string(label, nullptr), "3");
  g_variant_unref(label);
}

TEST(Tray, LauncherBadgeIsASignalCarryingTheCount) {
  test::LauncherBadgeUpdates updates;
  ASSERT_TRUE(updates.connected());
  set_launcher_badge(3, "ai.tessmor.corvantel.desktop");
  set_launcher_badge(std::nullopt, "ai.tessmor.corvantel.desktop");
  ASSERT_TRUE(test::pump_until([&] { return updates.seen().size() == 2; }, 10s));
  EXPECT_EQ(updates.seen()[0],
            "('application://ai.tessmor.corvantel.desktop', {'count': <int64 3>, 'count-visible': <true>})");
  EXPECT_EQ(updates.seen()[1],
            "('application://ai.tessmor.corvantel.desktop', {'count': <int64 0>, 'count-visible': <false>})");
}

}  // namespace
}  // namespace corvantel::platform
