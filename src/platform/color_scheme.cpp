#include "platform/color_scheme.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/gobject_ptr.hpp"

namespace corvantel::platform {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
constexpr const char* kColorSchemeKey = "color-scheme";

// Main thread only.
struct ProcessTheme {
  WindowTheme requested = WindowTheme::System;
  std::optional<bool> user_prefers_dark;  // GTK's own setting before the shell first changed it
  std::optional<ColorScheme> desktop;  // the portal's answer, when it gave one
  bool watching = false;
  GObjectPtr<GDBusProxy> portal;
  std::function<void()> on_changed;
};

ProcessTheme& process_theme() {
  static ProcessTheme* theme = new ProcessTheme();  // lives as long as the process
  return *theme;
}

void set_prefer_dark(bool dark) {
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

void follow_requested_theme() {
  auto& t = process_theme();
  switch (t.requested) {
    case WindowTheme::Light: set_prefer_dark(false); break;
    case WindowTheme::Dark: set_prefer_dark(true); break;
    case WindowTheme::System:
      set_prefer_dark(t.desktop ? *t.desktop == ColorScheme::Dark : t.user_prefers_dark.value_or(false));
      break;
  }
}

void take_portal_value(GVariant* value) {
  // ReadOne answers the value itself, the older Read wraps it once more.
  GVariant* inner = value;
  while (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* unboxed = g_variant_get_variant(inner);
    if (inner != value) g_variant_unref(inner);
    inner = unboxed;
  }
  std::optional<ColorScheme> desktop;
  if (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) desktop = portal_color_scheme_value(g_variant_get_uint32(inner));
  if (inner && inner != value) g_variant_unref(inner);

  auto& t = process_theme();
  if (desktop == t.desktop) return;
  t.desktop = desktop;
  if (t.requested != WindowTheme::System) return;
  follow_requested_theme();
  if (t.on_changed) t.on_changed();
}

void on_portal_signal(GDBusProxy*, gchar*, gchar* signal, GVariant* parameters, gpointer) {
  if (std::string_view(signal) != "SettingChanged") return;
  const char* ns = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  if (std::string_view(ns) == kAppearanceNamespace && std::string_view(key) == kColorSchemeKey) take_portal_value(value);
  if (value) g_variant_unref(value);
}

void read_portal(const char* method) {
  auto& t = process_theme();
  g_dbus_proxy_call(
      t.portal.get(), method, g_variant_new("(ss)", kAppearanceNamespace, kColorSchemeKey), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const bool was_read_one = data != nullptr;
        GError* error = nullptr;
        GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, &error);
        if (!reply) {
          // Portals before version 2 have only Read.
          if (was_read_one && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) read_portal("Read");
          g_clear_error(&error);
          return;
        }
        GVariant* value = g_variant_get_child_value(reply, 0);
        take_portal_value(value);
        g_variant_unref(value);
        g_variant_unref(reply);
      },
      std::string_view(method) == "ReadOne" ? GINT_TO_POINTER(1) : nullptr);
}

void start_watching_portal() {
  auto& t = process_theme();
  if (t.watching) return;
  t.watching = true;
  g_dbus_proxy_new_for_bus(
      G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES, nullptr, kPortalName, kPortalPath,
      kSettingsInterface, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, nullptr);
        if (!proxy) return;  // no session bus: the GTK theme decides
        auto& t = process_theme();
        t.portal = GObjectPtr<GDBusProxy>(proxy);
        g_signal_connect(proxy, "g-signal", G_CALLBACK(on_portal_signal), nullptr);
        read_portal("ReadOne");
      },
      nullptr);
}

std::optional<ColorScheme> gtk_theme_scheme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return std::nullopt;
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  bool dark = prefer_dark || is_dark_theme_name(name) || is_dark_theme_name(std::getenv("GTK_THEME"));
  g_free(name);
  return dark ? ColorScheme::Dark : ColorScheme::Light;
}

}  // namespace

std::optional<ColorScheme> portal_color_scheme_value(unsigned value) {
  if (value == 1) return ColorScheme::Dark;
  if (value == 2) return ColorScheme::Light;
  return std::nullopt;
}

bool is_dark_theme_name(const char* name) {
  if (name == nullptr) return false;
  std::string lower(name);
  for (auto& c : lower) c = static_cast<char>(g_ascii_tolower(c));
  return lower.ends_with("-dark") || lower.ends_with(":dark");
}

void apply_process_theme(WindowTheme theme) {
  auto& t = process_theme();
  if (!t.user_prefers_dark) {
    gboolean prefer_dark = FALSE;
    if (GtkSettings* settings = gtk_settings_get_default())
      g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
    t.user_prefers_dark = prefer_dark != FALSE;
  }
  start_watching_portal();
  process_theme().requested = theme;
  follow_requested_theme();
}

ColorScheme process_color_scheme() {
  auto& t = process_theme();
  if (t.requested == WindowTheme::Light) return ColorScheme::Light;
  if (t.requested == WindowTheme::Dark) return ColorScheme::Dark;
  if (t.desktop) return *t.desktop;
  return gtk_theme_scheme().value_or(ColorScheme::Light);
}

void set_on_desktop_color_scheme_changed(std::function<void()> fn) { process_theme().on_changed = std::move(fn); }

}  // namespace corvantel::platform
