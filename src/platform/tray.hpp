#pragma once
// The tray icon (a StatusNotifierItem through libayatana-appindicator3, or libappindicator3, both
// loaded at run time) and the launcher badge (the launcher-entry signal on the session bus).
//
// Trays are kept in a registry by id. The setters may be called from any thread; the work is
// done on the main thread. A missing tray makes them do nothing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "platform/gtk_menu.hpp"
#include "platform/menu_model.hpp"

namespace corvantel::platform {

struct TraySpec {
  std::string id;
  std::string tooltip;
  std::string icon;  // an icon file path or a theme icon name
  Menu menu;
  MenuActivation on_activate;  // called on the main thread with the chosen item's id
};

inline constexpr const char* kTrayIconFile = "tray-icon.png";

// The tray libraries take an icon file, not pixels: writes 32-bit RGBA pixels (rows top to bottom)
// as kTrayIconFile among the shell's private files and answers its path.
Result<std::filesystem::path> write_tray_icon(const std::uint8_t* rgba, int width, int height);

// Main thread. Fails when no indicator library is installed or the icon cannot be made.
Result<void> create_tray(const TraySpec& spec);

bool tray_exists(const std::string& id);
void set_tray_menu(const std::string& id, Menu menu);
// The text beside the icon; none removes it.
void set_tray_title(const std::string& id, std::optional<std::string> title);

// The count on the shell's launcher entry (desktop file name such as "ai.tessmor.corvantel.desktop");
// none hides it. Any thread; errors are dropped.
void set_launcher_badge(std::optional<std::int64_t> count, const std::string& desktop_file);

}  // namespace corvantel::platform
