#include "platform/tray.hpp"

#include <dlfcn.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <map>
#include <mutex>

#include "platform/loaded_library.hpp"
#include "platform/main_thread.hpp"
#include "platform/private_files.hpp"

namespace corvantel::platform {
namespace {

// The indicator API, resolved from whichever library is installed. The object is opaque here.
using Indicator = GObject;
struct IndicatorApi {
  Indicator* (*create)(const gchar* id, const gchar* icon, int category);
  void (*set_status)(Indicator*, int status);
  void (*set_menu)(Indicator*, GtkMenu*);
  void (*set_label)(Indicator*, const gchar* label, const gchar* guide);
  void (*set_title)(Indicator*, const gchar* title);
};
constexpr int kCategoryApplicationStatus = 0;
constexpr int kStatusActive = 1;

const IndicatorApi* indicator_api() {
  static IndicatorApi api{};
  static bool loaded = [] {
    for (const char* name : {"libayatana-appindicator3.so.1", "libappindicator3.so.1"}) {
      void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (library == nullptr) continue;
      if (resolve_symbol(library, "app_indicator_new", api.create) && resolve_symbol(library, "app_indicator_set_status", api.set_status) &&
          resolve_symbol(library, "app_indicator_set_menu", api.set_menu) &&
          resolve_symbol(library, "app_indicator_set_label", api.set_label) &&
          resolve_symbol(library, "app_indicator_set_title", api.set_title)) {
        return true;
      }
      dlclose(library);
    }
    return false;
  }();
  return loaded ? &api : nullptr;
}

struct TrayEntry {
  Indicator* indicator = nullptr;
  MenuActivation on_activate;
};

// Main thread only, apart from the id set guarded for tray_exists.
std::map<std::string, TrayEntry>& trays() {
  static std::map<std::string, TrayEntry> t;
  return t;
}
std::mutex g_ids_mutex;
std::map<std::string, bool> g_ids;

}  // namespace

Result<std::filesystem::path> write_tray_icon(const std::uint8_t* rgba, int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgba, GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4, nullptr,
                                               nullptr);
  if (pixbuf == nullptr) return fail("the icon's pixels make no image");
  gchar* png = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const bool encoded = gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!encoded) {
    std::string why = error ? error->message : "the icon cannot be encoded";
    g_clear_error(&error);
    return fail(why);
  }
  auto written = write_private_file(kTrayIconFile, std::string_view(png, size));
  g_free(png);
  return written;
}

Result<void> create_tray(const TraySpec& spec) {
  const IndicatorApi* api = indicator_api();
  if (api == nullptr) return fail("no tray library (libayatana-appindicator3 or libappindicator3) is installed");
  if (trays().contains(spec.id)) return fail("a tray " + spec.id + " exists already");
  Indicator* indicator = api->create(spec.id.c_str(), spec.icon.c_str(), kCategoryApplicationStatus);
  if (indicator == nullptr) return fail("the tray icon could not be made");
  api->set_title(indicator, spec.tooltip.c_str());
  api->set_status(indicator, kStatusActive);
  api->set_menu(indicator, GTK_MENU(build_gtk_menu(spec.menu, spec.on_activate)));
  trays()[spec.id] = TrayEntry{indicator, spec.on_activate};
  std::lock_guard lock(g_ids_mutex);
  g_ids[spec.id] = true;
  return {};
}

bool tray_exists(const std::string& id) {
  std::lock_guard lock(g_ids_mutex);
  return g_ids.contains(id);
}

void set_tray_menu(const std::string& id, Menu menu) {
  run_on_main([id, menu = std::move(menu)] {
    auto it = trays().find(id);
    if (it == trays().end()) return;
    indicator_api()->set_menu(it->second.indicator, GTK_MENU(build_gtk_menu(menu, it->second.on_activate)));
  });
}

void set_tray_title(const std::string& id, std::optional<std::string> title) {
  run_on_main([id, title = std::move(title)] {
    auto it = trays().find(id);
    if (it == trays().end()) return;
    indicator_api()->set_label(it->second.indicator, title ? title->c_str() : "", "");
  });
}

void set_launcher_badge(std::optional<std::int64_t> count, const std::string& desktop_file) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
  const std::string app_uri = "application://" + desktop_file;
  g_dbus_connection_emit_signal(bus, nullptr, "/ai/tessmor/corvantel/LauncherEntry", "com.canonical.Unity.LauncherEntry",
                                "Update", g_variant_new("(sa{sv})", app_uri.c_str(), &properties), nullptr);
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
}

}  // namespace corvantel::platform
