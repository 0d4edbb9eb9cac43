#include "core/window_events.hpp"

#include "core/page_events.hpp"
#include "core/shell.hpp"

namespace corvantel::core {
namespace {

void on_destroyed(const std::string& label, const WindowEventServices& services) {
  if (services.forget_host) services.forget_host(label);
  if (services.forget_page_alive) services.forget_page_alive(label);
  // At shutdown the open folders were saved before the windows went, and the tray goes with
  // the process: saving now would record a list with the closing windows missing.
  if (services.shell_record->shutting_down()) return;
  if (services.save_open_folders) services.save_open_folders();
  if (services.refresh_tray) services.refresh_tray();
}

void on_focus_gained(const std::string& label, const WindowEventServices& services) {
  if (label == kPanelLabel) return;
  if (services.stamp_page_alive) services.stamp_page_alive(label);
  services.shell_record->with_menu_state([&](MenuState& menu) {
    if (label == kMainLabel) menu.last_focused_main_label = label;
    menu.last_focused_label = label;
  });
}

void on_focus_lost(const std::string& label, const WindowEventServices& services) {
  if (label == kPanelLabel) {
    if (services.hide_panel) services.hide_panel();
  } else if (label == kQuickLabel) {
    services.shell->hide(label);
  }
}

}  // namespace

void on_window_event(const WindowEvent& event, const WindowEventServices& services) {
  switch (event.kind) {
    case WindowEvent::Kind::Destroyed:
      return on_destroyed(event.label, services);
    case WindowEvent::Kind::FocusGained:
      return on_focus_gained(event.label, services);
    case WindowEvent::Kind::FocusLost:
      return on_focus_lost(event.label, services);
    case WindowEvent::Kind::DragDrop:
      if (services.handle_drag_drop) services.handle_drag_drop(event.label, event.drag);
      return;
    case WindowEvent::Kind::ThemeChanged:
      if (event.label != kPanelLabel && services.set_window_background) services.set_window_background(event.label);
      return;
    // Closing always closes, whatever "hideOnClose" says; what follows is the Destroyed event.
    case WindowEvent::Kind::CloseRequested:
    case WindowEvent::Kind::Resized:
    case WindowEvent::Kind::Moved:
    case WindowEvent::Kind::ScaleFactorChanged:
      return;
  }
}

bool no_window_left_open(const platform::WindowShell& shell) {
  for (const auto& label : shell.window_labels()) {
    const bool helper = label == kQuickLabel || label == kPanelLabel;
    if (!helper || shell.is_visible(label).value_or(true)) return false;
  }
  return true;
}

void toggle_windows(const ToggleServices& services) {
  auto& shell = *services.shell;
  const auto labels = shell.window_labels();
  bool any_focused = false;
  for (const auto& label : labels) {
    if (shell.has_focus(label)) {
      any_focused = true;
      break;
    }
  }
  if (any_focused) {
    for (const auto& label : labels) shell.minimize(label);
    return;
  }
  const auto last = services.shell_record->menu_state().last_focused_label;
  if (auto target = target_window_label(last, shell)) {
    if (services.show_window) services.show_window(*target);
  } else if (services.open_main_window) {
    services.open_main_window();
  }
}

void on_global_shortcut(ShortcutState state, const ToggleServices& services) {
  if (state == ShortcutState::Pressed) toggle_windows(services);
}

void on_run_event(RunEvent event, const std::function<void()>& shutdown_hosts) {
  if (event == RunEvent::Other) return;
  if (shutdown_hosts) shutdown_hosts();
}

}  // namespace corvantel::core
