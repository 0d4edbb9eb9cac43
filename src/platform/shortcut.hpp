#pragma once
// Global shortcut texts such as "Alt+Shift+Space" or "Ctrl+Alt+Space": modifiers and one key,
// joined by "+". Parsing is plain logic; the X11 grab lives in global_shortcuts.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace corvantel::platform {

enum ShortcutModifier : std::uint8_t {
  kShift = 1 << 0,
  kControl = 1 << 1,
  kAlt = 1 << 2,
  kSuper = 1 << 3,
};

struct Shortcut {
  std::uint8_t modifiers = 0;
  std::string keysym;  // an X keysym name: "space", "a", "F5", "Return"

  bool operator==(const Shortcut&) const = default;
};

Result<Shortcut> parse_shortcut(std::string_view text);

}  // namespace corvantel::platform
