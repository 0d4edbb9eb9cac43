#pragma once
// Light and dark for the whole process.
//
// GTK 3 has no per-window theme: the dark variant is one process-wide setting
// (gtk-application-prefer-dark-theme), which WebKit's prefers-color-scheme follows as well. For
// "system", the desktop's choice is read from the desktop portal's org.freedesktop.appearance
// color-scheme and watched for changes; without an answer from the portal the GTK theme's name
// decides.

#include <functional>
#include <optional>

#include "platform/window_shell.hpp"

namespace corvantel::platform {

// Main thread. Asks GTK for the appearance; starts watching the portal on first use.
void apply_process_theme(WindowTheme theme);

// Main thread. What windows show now.
ColorScheme process_color_scheme();

// Main thread. Called after the desktop's choice changed while the theme is System, once GTK
// follows it.
void set_on_desktop_color_scheme_changed(std::function<void()> fn);

// The portal's value: 1 prefers dark, 2 prefers light, 0 (no preference) and anything else
// leave the choice to the GTK theme.
std::optional<ColorScheme> portal_color_scheme_value(unsigned value);

// "Adwaita-dark", "Yaru:dark" and the like name a dark theme.
bool is_dark_theme_name(const char* name);

}  // namespace corvantel::platform
