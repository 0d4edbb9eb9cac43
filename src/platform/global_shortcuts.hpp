#pragma once
// Desktop-wide shortcuts. On X11 each one is a passive key grab on the root window, through
// libX11 loaded at run time (the shell also runs where it is missing). Wayland gives no program
// the keys of other programs, so registration fails there with a reason.

#include <functional>
#include <string>

#include "base/result.hpp"

namespace corvantel::platform {

// Main thread. Parses and grabs `text`; `on_press` runs on the main thread at every press (never
// at the release). The error says why the shortcut cannot be used.
Result<void> register_global_shortcut(const std::string& text, std::function<void()> on_press);

// WAYLAND_DISPLAY set and not empty, or XDG_SESSION_TYPE equal to "wayland" in any letter case.
bool is_wayland_session();

}  // namespace corvantel::platform
