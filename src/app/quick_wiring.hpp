#pragma once
// Quick Ask, the panel commands, Control twice and the meeting recorder, bound to the running
// application's states and windows.

#include <functional>

#include "core/app.hpp"
#include "core/main_window.hpp"
#include "core/settings.hpp"
#include "desktop/meetings.hpp"
#include "desktop/panel.hpp"
#include "desktop/quick.hpp"
#include "platform/window_shell.hpp"

namespace corvantel {

// The "quick" window is built like the folder window: the same page scripts and webview hooks,
// the same theme and language. `main_window` must live as long as the program.
desktop::QuickServices quick_services(App& app, const MainWindowServices& main_window);

desktop::PanelServices panel_services(App& app, platform::WindowShell& shell);

desktop::RecordMeetingsServices record_meetings_services(App& app, std::function<void()> refresh_tray);

// Setup: with recordMeetings on, resolves the recordings folder and starts the meetings watch.
void start_meetings_watch(App& app, const Settings& settings);

// Setup: with quickAskDoubleControl on, stores `toggle_quick_ask` for the gesture (once per
// process; a second call does nothing more) and starts the listener, or says on stderr why
// Wayland cannot have it.
void start_double_control(const Settings& settings, std::function<void()> toggle_quick_ask);

}  // namespace corvantel
