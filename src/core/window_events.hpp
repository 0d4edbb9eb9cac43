#pragma once
// What the shell does when its windows and its event loop report something: focus, closing,
// drag and drop, theme changes; the global shortcut that brings the windows forward or puts
// them away; and the exit of the event loop, which stops the hosts.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_shell.hpp"

namespace corvantel {
class Shell;
}

namespace corvantel::core {

using DragDropEvent = platform::DragDropEvent;

struct WindowEvent {
  enum class Kind { CloseRequested, Destroyed, FocusGained, FocusLost, DragDrop, ThemeChanged, Resized, Moved,
                    ScaleFactorChanged };
  Kind kind = Kind::FocusGained;
  std::string label;
  DragDropEvent drag;  // for DragDrop
};

inline constexpr const char* kPanelLabel = "panel";
inline constexpr const char* kQuickLabel = "quick";
inline constexpr const char* kMainLabel = "main";

struct WindowEventServices {
  platform::WindowShell* shell = nullptr;  // required
  Shell* shell_record = nullptr;           // required
  // Takes the host of the label out of the registry and stops its child on a thread of its own.
  std::function<void(const std::string& label)> forget_host;
  std::function<void(const std::string& label)> forget_page_alive;
  std::function<void(const std::string& label)> stamp_page_alive;
  std::function<void()> save_open_folders;
  std::function<void()> refresh_tray;
  std::function<void()> hide_panel;
  std::function<void(const std::string& label, const DragDropEvent& event)> handle_drag_drop;
  std::function<void(const std::string& label)> set_window_background;
};

// Main thread.
void on_window_event(const WindowEvent& event, const WindowEventServices& services);

// Asked after a window is gone: whether the program should end now. Hidden "quick" and "panel"
// windows outlive the window that summoned them, so they do not keep the program running; a
// shown one does, as does any other window.
bool no_window_left_open(const platform::WindowShell& shell);

struct ToggleServices {
  platform::WindowShell* shell = nullptr;  // required
  Shell* shell_record = nullptr;           // required
  std::function<void(const std::string& label)> show_window;
  std::function<void()> open_main_window;
};

// With any window focused every window is minimized; otherwise the last focused window comes
// back, or the main window opens when no window is open.
void toggle_windows(const ToggleServices& services);

enum class ShortcutState { Pressed, Released };
void on_global_shortcut(ShortcutState state, const ToggleServices& services);

enum class RunEvent { ExitRequested, Exit, Other };
// The exit is never refused, so closing the last window ends the application; hosts are stopped
// on the way out (once, however many times this is called).
void on_run_event(RunEvent event, const std::function<void()>& shutdown_hosts);

}  // namespace corvantel::core
