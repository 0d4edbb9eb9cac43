#pragma once
// The commands of a menu-bar panel window labelled "panel": fit its height, hide it, open the
// folder window at a chosen place, and follow its host to a new page address. This shell never
// opens such a window; the commands still behave as stated, so a page that has one works.

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "platform/window_shell.hpp"

namespace corvantel::desktop {

inline constexpr int kPanelWidth = 340;
inline constexpr int kPanelMinHeight = 120;
inline constexpr int kPanelMaxHeight = 560;

// The host page address the "panel" window was last given. Nothing in this shell stores a first
// address, so following a host only ever replaces one that is there.
struct Panel {
  std::mutex lock;
  std::optional<std::string> url;
};

struct PanelServices {
  platform::WindowShell* shell = nullptr;  // required
  Panel* panel = nullptr;                  // required
  std::function<void(const std::string& label)> show_window;
  std::function<void(const std::string& label, const std::string& event, const std::string& detail_json)>
      send_page_event_and_focus;
};

// The height the panel takes for a requested one, in logical pixels.
int panel_height_for(double requested);

// The commands' bodies, after their arguments were read and the caller checked; both answer null.
Result<nlohmann::json> panel_height(const PanelServices& services, double height);
// `target` absent or null: the folder window only comes forward; otherwise its page also hears
// "corvantel:select" with the target as its detail.
Result<nlohmann::json> panel_open(const PanelServices& services, const std::optional<nlohmann::json>& target);

void hide_panel(const PanelServices& services);

// Host supervision, after pointing a host's own window at a new page address.
void update_panel_window(const PanelServices& services, const std::string& page_address);

}  // namespace corvantel::desktop
