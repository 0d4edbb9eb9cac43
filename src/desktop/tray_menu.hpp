#pragma once
// The tray's menu, title and the launcher badge, recomputed whole from the hosts and the
// recording state on every refresh.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/menu_model.hpp"
#include "platform/window_shell.hpp"

namespace corvantel::hosts {
class Hosts;
}

namespace corvantel::desktop {

struct TrayEntry {
  std::string label;   // window label
  std::string folder;  // host folder as text
  std::int64_t waiting = 0;
};

platform::Menu tray_menu(const std::vector<TrayEntry>& entries);

// None removes the title.
std::optional<std::string> tray_title(bool recording, std::int64_t waiting_total);

// The sum of the waiting counts, each below 1 counted as 0.
std::int64_t waiting_total(const std::vector<TrayEntry>& entries);

// Sets menu and title of the tray "tray" (when it exists) and the launcher badge. The badge
// belongs to the application but is sent through a window: with no window open it is left as it
// was.
void refresh_tray_with(const std::vector<TrayEntry>& entries, bool recording, const platform::WindowShell& shell);

// The tray entries of the hosts as they are now, in host list order.
std::vector<TrayEntry> tray_entries(const hosts::Hosts& hosts);

// Reads the hosts' waiting counts afresh (taking the Hosts lock itself, so it must not be called
// with that lock held) and refreshes the tray and the badge; a caller that has just changed a
// count sees it when this returns.
void refresh_tray(const hosts::Hosts& hosts, bool recording, const platform::WindowShell& shell);

}  // namespace corvantel::desktop
