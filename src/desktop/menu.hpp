#pragma once
// The application menu bar as plain records, rebuilt whole whenever one of its inputs changes.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/language.hpp"
#include "platform/menu_model.hpp"

namespace corvantel::desktop {

// Item id -> the page's own accelerator for it; an empty value removes the accelerator.
using MenuKeys = std::map<std::string, std::optional<std::string>>;

struct MenuBarInputs {
  std::vector<std::string> recent;  // most recent first, at most eight
  bool updater_gate = false;
  std::string theme = "system";  // "system", "light" or "dark"
  LanguageChoice language = LanguageChoice::System;
  std::string session_word = "Session";
  MenuKeys keys;
};

// Native items are the window shell's own: their ids start with "native:" and never reach the
// menu command handler.
inline constexpr std::string_view kNativePrefix = "native:";

platform::Menu build_menu_bar(const MenuBarInputs& inputs);

// "CmdOrCtrl+Shift+R" -> "<Primary><Shift>r"; empty when the text names no key.
std::string gtk_accelerator(std::string_view accelerator);

}  // namespace corvantel::desktop
