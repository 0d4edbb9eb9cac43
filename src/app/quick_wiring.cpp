#include "app/quick_wiring.hpp"

#include <unistd.h>

#include <string_view>

#include "core/page_events.hpp"
#include "core/shell.hpp"
#include "desktop/double_control.hpp"
#include "hosts/hosts.hpp"
#include "platform/global_shortcuts.hpp"
#include "platform/threads.hpp"

namespace corvantel {
namespace {

void write_line(std::string_view line) {
  std::string text(line);
  text += '\n';
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace

desktop::QuickServices quick_services(App& app, const MainWindowServices& main_window) {
  desktop::QuickServices q;
  q.shell = main_window.shell;
  q.quick = &app.states.state<desktop::Quick>();
  q.hosts = [&app]() -> hosts::Hosts& { return app.states.state<hosts::Hosts>(); };
  q.last_focused_main_label = [&app] { return app.states.state<Shell>().menu_state().last_focused_main_label; };
  q.open_main_window = [&main_window] { open_main_window(main_window); };
  q.show_window = main_window.show_window;
  q.theme_setting = main_window.theme_setting;
  q.language_choice = main_window.language_choice;
  q.page_scripts = main_window.page_scripts;
  q.webview_handlers = main_window.webview_handlers;
  return q;
}

desktop::PanelServices panel_services(App& app, platform::WindowShell& shell) {
  desktop::PanelServices p;
  p.shell = &shell;
  p.panel = &app.states.state<desktop::Panel>();
  p.show_window = [&shell](const std::string& label) { core::show_window(shell, label); };
  p.send_page_event_and_focus = [&shell](const std::string& label, const std::string& event, const std::string& detail) {
    core::send_page_event_and_focus(shell, label, event, detail);
  };
  return p;
}

desktop::RecordMeetingsServices record_meetings_services(App& app, std::function<void()> refresh_tray) {
  desktop::RecordMeetingsServices r;
  r.meetings = &app.states.state<desktop::Meetings>();
  r.load_settings = [] { return load_settings(); };
  r.save_record_meetings = [](bool on) { save_setting("recordMeetings", json::Value::from_bool(on)); };
  r.refresh_tray = std::move(refresh_tray);
  return r;
}

void start_meetings_watch(App& app, const Settings& settings) {
  if (!settings.record_meetings) return;
  // Ends at once: nothing on this platform watches for meetings.
  platform::spawn_detached([&app, folder = desktop::meetings_folder(settings.meetings_folder)] {
    desktop::meetings_watch_thread(app.states.state<desktop::Meetings>(), folder);
  });
}

void start_double_control(const Settings& settings, std::function<void()> toggle_quick_ask) {
  if (!settings.quick_ask_double_control) return;
  if (!desktop::set_double_control_action(std::move(toggle_quick_ask))) return;
  if (platform::is_wayland_session()) {
    write_line("Control twice does not open Quick Ask on Wayland, which shows no app the keys; the quickAsk shortcut does");
    return;
  }
  // Runs until reading the display fails; nothing restarts it.
  platform::spawn_detached(desktop::double_control_thread);
}

}  // namespace corvantel
