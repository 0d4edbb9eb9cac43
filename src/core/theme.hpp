#pragma once
// The appearance setting: "system", "light" or "dark".

#include <cstdint>
#include <string_view>

#include "platform/window_shell.hpp"

namespace corvantel {

enum class Theme : std::uint8_t { System = 0, Light = 1, Dark = 2 };

constexpr std::string_view theme_name(Theme theme) {
  switch (theme) {
    case Theme::Light: return "light";
    case Theme::Dark: return "dark";
    case Theme::System: break;
  }
  return "system";
}

// System asks for no preference, so the window follows the desktop.
constexpr platform::WindowTheme window_theme(Theme theme) {
  switch (theme) {
    case Theme::Light: return platform::WindowTheme::Light;
    case Theme::Dark: return platform::WindowTheme::Dark;
    case Theme::System: break;
  }
  return platform::WindowTheme::System;
}

}  // namespace corvantel
