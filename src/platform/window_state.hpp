#pragma once
// Window sizes and states remembered across runs in ".window-state.json" in the config folder.
// The "quick" window is never remembered. Positions are kept only where the display server lets a
// program place its windows (X11).

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace corvantel::platform {

inline constexpr const char* kWindowStateFile = ".window-state.json";

struct WindowGeometry {
  int width = 0;
  int height = 0;
  std::optional<int> x;
  std::optional<int> y;
  bool maximized = false;
  bool fullscreen = false;

  bool operator==(const WindowGeometry&) const = default;
};

using WindowStates = std::map<std::string, WindowGeometry>;

bool is_window_state_excluded(const std::string& label);

// Malformed text gives no states; entries with a bad shape are skipped.
WindowStates parse_window_states(const std::string& text);
std::string serialize_window_states(const WindowStates& states);

// The states in `file`: none at all when it is missing or malformed. None when it is there but
// cannot be read (a FIFO, a device, an oversized file): the shell then neither restores nor saves.
std::optional<WindowStates> load_window_states(const std::filesystem::path& file);
// Through a temporary file and a rename, so a crash never leaves half a file.
bool save_window_states(const std::filesystem::path& file, const WindowStates& states);

}  // namespace corvantel::platform
