#include "app/setup.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "app/browser_wiring.hpp"
#include "app/command_wiring.hpp"
#include "app/drop_download_wiring.hpp"
#include "app/host_command_wiring.hpp"
#include "app/links_wiring.hpp"
#include "app/quick_wiring.hpp"
#include "app/quit_wiring.hpp"
#include "app/update_wiring.hpp"
#include "base/fatal.hpp"
#include "base/file_io.hpp"
#include "base/strings.hpp"
#include "base/unicode_text.hpp"
#include "browser/pages.hpp"
#include "browser/placement.hpp"
#include "context/shell_scheme.hpp"
#include "core/appearance.hpp"
#include "core/command_services.hpp"
#include "core/dialogs.hpp"
#include "core/first_run.hpp"
#include "core/login.hpp"
#include "core/main_window.hpp"
#include "core/notifications.hpp"
#include "core/page_events.hpp"
#include "core/quit_confirm.hpp"
#include "core/second_instance.hpp"
#include "core/settings.hpp"
#include "core/shell.hpp"
#include "core/window_events.hpp"
#include "desktop/launch_arguments.hpp"
#include "desktop/launcher.hpp"
#include "desktop/links.hpp"
#include "desktop/menu.hpp"
#include "desktop/menu_commands.hpp"
#include "desktop/recent.hpp"
#include "desktop/tray_menu.hpp"
#include "hosts/host_log.hpp"
#include "hosts/host_status.hpp"
#include "hosts/host_stop.hpp"
#include "hosts/hosts.hpp"
#include "hosts/installed_host.hpp"
#include "hosts/login_path.hpp"
#include "hosts/notice_notifications.hpp"
#include "hosts/page_address.hpp"
#include "hosts/page_alive.hpp"
#include "hosts/page_origin.hpp"
#include "hosts/service_executable.hpp"
#include "platform/color_scheme.hpp"
#include "platform/desktop_entries.hpp"
#include "platform/event_loop.hpp"
#include "platform/global_shortcuts.hpp"
#include "platform/gtk_window_shell.hpp"
#include "platform/ipc_bridge.hpp"
#include "platform/main_thread.hpp"
#include "platform/message_dialog.hpp"
#include "platform/notifications.hpp"
#include "platform/page_api.hpp"
#include "platform/paths.hpp"
#include "platform/single_instance.hpp"
#include "platform/tray.hpp"
#include "platform/web_context.hpp"
#include "platform/window_state.hpp"

namespace corvantel {
namespace {

constexpr const char* kOldIdentifier = "com.tessmor.corvantel";
constexpr std::string_view kBuildFailure = "failed to build the Corvantel desktop app";
constexpr const char* kTrayId = "tray";

// Everything the subsystems reach each other through. It lives until the process ends: detached
// threads (folder openings, host workers, dialogs) may still hold references to it while the
// process exits, so it is deliberately never destroyed.
struct Runtime {
  App& app;
  platform::GtkWindowShell shell;
  core::CommandServices commands;
  core::DialogServices dialogs;
  desktop::LinkServices links;
  MainWindowServices main_window;
  AppearanceServices appearance;
  desktop::OpenFolderServices open_folder;
  desktop::MenuServices menu;
  desktop::QuickServices quick;
  desktop::PanelServices panel;
  desktop::RecordMeetingsServices record_meetings;
  // Both routes of drag reports share it, so a window's reports wait in one queue.
  desktop::DropServices drops;
  update::UpdateServices update;
  browser::BrowserServices browser;

  platform::DeepLinks deep_links;
  desktop::OpenedLinkServices opened_links;

  explicit Runtime(App& a) : app(a) {}

  hosts::Hosts* hosts() { return app.states.try_state<hosts::Hosts>(); }
  Shell* shell_state() { return app.states.try_state<Shell>(); }
};

void write_line(const std::string& line) {
  std::string text = line + "\n";
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, text.data(), text.size());
}

// Why GTK could not start, which it does not say: no display named, or the one named (by
// --display, else DISPLAY) could not be opened.
std::string no_display_reason() {
  const char* name = gdk_get_display_arg_name();
  if (name == nullptr || *name == '\0') name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return "no display to open";
  return concat("cannot open display ", name);
}

std::string working_folder() {
  std::error_code error;
  auto cwd = std::filesystem::current_path(error);
  return error ? std::string() : cwd.string();
}

void open_folder_path(Runtime& rt, const std::string& folder) {
  core::open_folder_path(folder, [&rt](std::string f) { desktop::open_folder_thread(rt.open_folder, f); });
}

// --- window events, toggling, quitting ---------------------------------------------------------

// Built per event: the records need `Shell`, which setup registers after the first windows may
// already exist.
core::ToggleServices toggle_services(Runtime& rt) {
  core::ToggleServices t;
  t.shell = &rt.shell;
  t.shell_record = rt.shell_state();
  t.show_window = [&rt](const std::string& label) { core::show_window(rt.shell, label); };
  t.open_main_window = [&rt] { open_main_window(rt.main_window); };
  return t;
}

void refresh_tray(Runtime& rt);

void on_window_event(Runtime& rt, core::WindowEvent event) {
  Shell* shell = rt.shell_state();
  if (shell == nullptr) return;  // before setup has finished, nothing tracks windows yet
  core::WindowEventServices w;
  w.shell = &rt.shell;
  w.shell_record = shell;
  w.forget_host = [&rt](const std::string& label) { if (auto* h = rt.hosts()) hosts::forget_host(*h, label); };
  w.forget_page_alive = [&rt](const std::string& label) {
    hosts::forget_page_alive(rt.app.states.state<hosts::PageAlive>(), label);
  };
  w.stamp_page_alive = [&rt](const std::string& label) {
    hosts::stamp_page_alive(rt.app.states.state<hosts::PageAlive>(), label);
  };
  w.save_open_folders = [&rt] { if (auto* h = rt.hosts()) hosts::save_open_folders(*h); };
  w.refresh_tray = [&rt] { refresh_tray(rt); };
  w.hide_panel = [&rt] { desktop::hide_panel(rt.panel); };
  w.handle_drag_drop = [&rt](const std::string& label, const core::DragDropEvent& drag) {
    desktop::handle_drag_drop(rt.drops, label, drag);
  };
  w.set_window_background = [&rt](const std::string& label) {
    set_window_background(rt.shell, rt.appearance.theme_setting(), label);
  };
  core::on_window_event(event, w);
}

void start_quit(Runtime& rt) {
  Shell* shell = rt.shell_state();
  hosts::Hosts* hosts = rt.hosts();
  if (shell == nullptr || hosts == nullptr) {
    platform::request_exit(0);
    return;
  }
  core::start_quit_confirmation(
      *shell, std::make_shared<core::QuitServices>(core::application_quit_services(*hosts, *shell, core::ask_with_native_dialog)));
}

void handle_notice(Runtime& rt, const std::string& label, std::uint64_t generation, const std::string& json) {
  rt.app.states.state<Notifications>();
  hosts::NoticeServices services;
  services.refresh_tray = [&rt] { refresh_tray(rt); };
  services.window_has_focus = [&rt](const std::string& window) { return rt.shell.has_focus(window); };
  services.show_notification = platform::show_notification;
  if (auto* hosts = rt.hosts()) hosts::handle_notice(*hosts->registry(), services, label, generation, json);
}

void on_second_start(Runtime& rt, const std::vector<std::string>& args, const std::string& cwd) {
  core::SecondStartServices services;
  services.deep_link_schemes = context::deep_link_schemes(rt.app.context->config);
  services.deep_link = [&rt](const std::string& url) { emit_new_url(rt.deep_links, url); };
  services.folder_arguments = [](std::span<const std::string> rest, const std::string& working_folder) {
    return desktop::folder_arguments(rest, working_folder);
  };
  services.open_folder_path = [&rt](const std::string& folder) { open_folder_path(rt, folder); };
  services.toggle_windows = [&rt] { core::toggle_windows(toggle_services(rt)); };
  core::on_second_instance(args, cwd, services);
}

// --- tray and menu bar ---------------------------------------------------------------------

void refresh_tray(Runtime& rt) {
  const bool recording = desktop::is_recording(rt.app.states.state<desktop::Meetings>());
  if (auto* hosts = rt.hosts()) desktop::refresh_tray(*hosts, recording, rt.shell);
  else desktop::refresh_tray_with({}, recording, rt.shell);
}

// The menu, the quickAsk shortcut and Control twice; a press before `Shell` is registered is
// ignored.
void toggle_quick_ask(Runtime& rt) {
  if (rt.shell_state()) desktop::toggle_quick_ask(rt.quick);
}

desktop::MenuBarInputs menu_inputs(const MenuBarInputs& in) {
  desktop::MenuBarInputs out;
  out.recent = in.recent_folders;
  out.updater_gate = in.updater_gate;
  out.theme = std::string(theme_name(in.theme));
  out.language = in.language;
  out.session_word = in.session_word.empty() ? std::string(kSessionWord) : in.session_word;
  out.keys = in.menu_keys;
  return out;
}

// Every folder window carries the same menu bar; a rebuild replaces it in each.
bool install_menu_bar(Runtime& rt, const MenuBarInputs& inputs) {
  auto model = desktop::build_menu_bar(menu_inputs(inputs));
  for (const auto& label : rt.shell.window_labels()) {
    if (label.starts_with("browser-") || label == "quick" || label == "panel") continue;
    rt.shell.set_menu_bar(label, model, [&rt](const std::string& id) { desktop::handle_menu_event(id, rt.menu); });
  }
  return true;
}

// --- the service records --------------------------------------------------------------------

void wire_appearance(Runtime& rt) {
  auto& a = rt.appearance;
  a.shell = &rt.shell;
  a.store_theme = [&rt](Theme t) { if (auto* s = rt.shell_state()) s->set_theme(t); };
  a.theme_setting = [&rt] { auto* s = rt.shell_state(); return s ? s->theme() : Theme::System; };
  a.store_language_choice = [&rt](LanguageChoice c) { if (auto* s = rt.shell_state()) s->set_language_choice(c); };
  a.language_choice = [&rt] { auto* s = rt.shell_state(); return s ? s->language_choice() : LanguageChoice::System; };
  a.save_setting = [](std::string_view key, const std::string& json_value) {
    if (auto value = json::parse(json_value, 4)) save_setting(key, *value);
  };
  a.refresh_tray = [&rt] { refresh_tray(rt); };
  a.copy_menu_keys = [&rt]() -> std::map<std::string, std::optional<std::string>> {
    auto* s = rt.shell_state();
    return s ? s->menu_state().menu_keys : MenuKeys{};
  };
  a.recent_folders = [] { return desktop::recent_folders(); };
  a.updater_gate = rt.app.updater_gate;
  a.install_menu_bar = [&rt](const MenuBarInputs& in) { return install_menu_bar(rt, in); };
}

void wire_main_window(Runtime& rt) {
  auto& m = rt.main_window;
  m.shell = &rt.shell;
  m.shell_record = [&rt] { return rt.shell_state(); };
  m.at_login = &rt.app.states.state<LoginStart>().at_login;
  m.first_run_window = &rt.app.states.state<FirstRunWindow>().first_run;
  m.theme_setting = rt.appearance.theme_setting;
  m.language_choice = rt.appearance.language_choice;
  m.heartbeat_script = hosts::heartbeat_script();
  m.on_page_load = [&rt](const std::string& label, platform::LoadEvent event, const std::string& url) {
    hosts::on_page_load(rt.app.states.state<hosts::PageAlive>(), label);
    // The app page is gone once the status page is committed in its place: its tabs go out of
    // sight with it.
    if (event == platform::LoadEvent::Committed && hosts::is_status_page(std::string_view(url)))
      browser::hide_window_tabs(rt.browser, label);
  };
  m.page_scripts = {platform::page_api_script(), platform::drag_region_script()};
  m.webview_handlers.on_navigation = [&rt](const std::string& label, const std::string& url, bool gesture) {
    return desktop::on_navigation(rt.links, label, url, gesture);
  };
  m.webview_handlers.on_new_window = [&rt](const std::string& label, const std::string& url, bool gesture) {
    desktop::on_new_window(rt.links, label, url, gesture);
  };
  m.start_host = [&rt](const std::string& label, const std::string& folder) {
    if (auto* hosts = rt.hosts()) hosts::start_host(*hosts, label, folder, false);
  };
  m.save_open_folders = [&rt] { if (auto* hosts = rt.hosts()) hosts::save_open_folders(*hosts); };
  m.refresh_tray = [&rt] { refresh_tray(rt); };
  m.send_page_event = [&rt](const std::string& label, std::string_view event, const std::string& detail) {
    core::send_page_event(rt.shell, label, event, detail);
  };
  m.show_window = [&rt](const std::string& label) { core::show_window(rt.shell, label); };
  m.on_window_created = [&rt](const std::string&) { rebuild_menu_bar(rt.appearance); };

  auto& o = rt.open_folder;
  o.show_error = [](const std::string& message) { platform::show_error_message(message); };
  o.rebuild_menu_bar = [&rt] { rebuild_menu_bar(rt.appearance); };
  o.create_main_window = [&rt](const std::string& folder) { return create_main_window(rt.main_window, folder); };
  o.send_main_page_event_and_focus = [&rt](std::string_view event, const std::string& detail) {
    send_main_page_event_and_focus(rt.main_window, event, detail);
  };
  o.show_window = m.show_window;
}

std::optional<std::string> target_label(Runtime& rt) {
  std::optional<std::string> last;
  if (auto* s = rt.shell_state()) last = s->menu_state().last_focused_label;
  return core::target_window_label(last, rt.shell);
}

void wire_commands(Runtime& rt) {
  auto& c = rt.commands;
  core::wire_platform_services(rt.shell, c, rt.dialogs);
  core::wire_dialog_services(rt.shell, rt.dialogs);
  rt.dialogs.open_folder_path = [&rt](const std::string& folder) { open_folder_path(rt, folder); };
  rt.dialogs.open_main_window = [&rt] { open_main_window(rt.main_window); };
  core::wire_link_services(rt.links, rt.dialogs);
  rt.links.hosts_registered = [&rt] { return rt.hosts() != nullptr; };
  rt.links.is_host_origin = [&rt](const std::string& url) {
    auto* hosts = rt.hosts();
    return hosts && hosts::is_host_origin(*hosts, url);
  };

  core::wire_host_commands(c, [&rt] { return rt.hosts(); });
  c.recent_folders = [] { return desktop::recent_folders(); };
  c.host_status = [&rt](const std::string& label) -> std::optional<nlohmann::json> {
    auto* hosts = rt.hosts();
    if (!hosts) return std::nullopt;
    auto status = hosts::host_status(*hosts, label);
    if (!status) return std::nullopt;
    return nlohmann::json::parse(hosts::host_status_json(*status));
  };
  c.home_folder = []() -> std::optional<std::string> {
    auto home = home_folder();
    if (home) return home->string();
    auto user = user_home_folder();
    return user.empty() ? std::nullopt : std::optional<std::string>(user);
  };
  c.version = rt.app.context->config.identity.version.value_or("");
  c.shortcut = [&rt] { auto* s = rt.shell_state(); return s ? s->shortcut() : std::string(); };
  c.settings_theme = [] { return std::string(theme_name(load_settings().theme)); };
  c.theme_setting = [&rt] { return std::string(theme_name(rt.appearance.theme_setting())); };
  c.apply_appearance = [&rt](const std::string& name) {
    if (auto theme = parse_theme(name)) apply_appearance(rt.appearance, *theme);
  };
  c.language_choice = rt.appearance.language_choice;
  c.apply_language = [&rt](LanguageChoice choice) { apply_language(rt.appearance, choice); };
  c.swap_menu_keys = [&rt](core::MenuKeys keys) {
    auto* s = rt.shell_state();
    if (!s) return core::MenuKeys{};
    return s->with_menu_state([&](MenuState& m) { return std::exchange(m.menu_keys, std::move(keys)); });
  };
  c.exchange_company_words = [&rt](bool company) {
    auto* s = rt.shell_state();
    return s && s->with_menu_state([&](MenuState& m) { return std::exchange(m.company_words, company); });
  };
  c.rebuild_menu_bar = [&rt] { rebuild_menu_bar(rt.appearance); };
  c.take_installed_folder = [&rt](const std::string& label) -> std::optional<std::string> {
    auto* hosts = rt.hosts();
    if (!hosts) return std::nullopt;
    auto folder = hosts::take_installed_folder(*hosts, label);
    return folder ? std::optional<std::string>(folder->string()) : std::nullopt;
  };
  c.take_first_run = [&rt] { return rt.app.states.state<FirstRunWindow>().first_run.exchange(false); };
  c.open_folder_path = [&rt](const std::string& folder) { open_folder_path(rt, folder); };
  c.restart_host = [&rt](const std::string& label) { if (auto* h = rt.hosts()) hosts::restart_host(*h, label); };
  c.host_log_path = [](const std::string& label) -> std::optional<std::string> {
    auto path = hosts::host_log_path(platform::app_log_dir(), label);
    return path ? std::optional<std::string>(path->string()) : std::nullopt;
  };
  c.page_alive = [&rt](const std::string& label, bool visible) -> Result<nlohmann::json> {
    hosts::page_alive(rt.app.states.state<hosts::PageAlive>(), label, visible);
    return nlohmann::json(nullptr);
  };
  c.panel_height = [&rt](double height) { return desktop::panel_height(rt.panel, height); };
  c.panel_open = [&rt](const std::optional<nlohmann::json>& target) { return desktop::panel_open(rt.panel, target); };
}

void wire_menu(Runtime& rt) {
  auto& m = rt.menu;
  m.target_window_label = [&rt] { return target_label(rt); };
  m.send_page_event_and_focus = [&rt](const std::string& label, const std::string& event, const std::string& detail) {
    core::send_page_event_and_focus(rt.shell, label, event, detail);
  };
  m.eval = [&rt](const std::string& label, const std::string& script) { rt.shell.eval(label, script); };
  m.open_external_link = [&rt](const std::string& url) { rt.dialogs.open_external_link(url); };
  m.open_with_desktop = [](const std::filesystem::path& path) { desktop::open_with_desktop(path.string()); };
  m.reveal_in_file_manager = [&rt](const std::filesystem::path& path) { rt.commands.reveal_in_file_manager(path.string()); };
  m.host_log_path = [](const std::string& label) { return hosts::host_log_path(platform::app_log_dir(), label); };
  m.log_folder = [] { return platform::app_log_dir(); };
  m.ensure_settings_file = [] { return ensure_settings_file(); };
  m.shows_host_page = [&rt](const std::string& label) {
    auto* hosts = rt.hosts();
    return hosts && hosts::shows_host_page(*hosts, label);
  };
  m.host_folder = [&rt](const std::string& label) -> std::optional<std::string> {
    auto* hosts = rt.hosts();
    if (!hosts) return std::nullopt;
    auto folder = hosts::host_folder(*hosts, label);
    return folder ? std::optional<std::string>(folder->string()) : std::nullopt;
  };
  m.show_window = [&rt](const std::string& label) { core::show_window(rt.shell, label); };
  m.restart_host = rt.commands.restart_host;
  m.start_quit_confirmation = [&rt] { start_quit(rt); };
  m.toggle_quick_ask = [&rt] { toggle_quick_ask(rt); };
  m.choose_folder_dialog = [&rt] { core::choose_folder_dialog(rt.dialogs); };
  m.clear_recent = [&rt] {
    desktop::write_folder_list("recent-folders", {});
    if (auto last = config_file_path("last-folder")) {
      std::error_code ignored;
      std::filesystem::remove(*last, ignored);
    }
    rebuild_menu_bar(rt.appearance);
  };
  m.start_update_check = [&rt] { start_menu_update_check(rt.app, rt.update); };
  m.stop_recording = [&rt] { desktop::stop_recording(rt.app.states.state<desktop::Meetings>()); };
  m.toggle_record_meetings = [&rt] { desktop::toggle_record_meetings(rt.record_meetings); };
  m.apply_appearance = rt.commands.apply_appearance;
  m.apply_language = rt.commands.apply_language;
  m.nth_recent_folder = [](std::uint64_t n) { return core::nth_recent_folder(desktop::recent_folders(), n); };
  m.open_folder_path = [&rt](const std::string& folder) { open_folder_path(rt, folder); };
}

// --- setup steps ------------------------------------------------------------------------------

void register_hosts(Runtime& rt, const Settings& settings) {
  hosts::start_login_path_probe();
  auto installed = std::make_shared<hosts::InstalledHostCell>();
  hosts::start_installed_host_decision(installed, hosts::service_executable());
  auto services = hosts::default_host_services(rt.shell);
  services.refresh_tray = [&rt] { refresh_tray(rt); };
  services.handle_notice = [&rt](const std::string& label, std::uint64_t generation, const std::string& json) {
    handle_notice(rt, label, generation, json);
  };
  services.allow_page_origin = [&rt](const std::string& address) { hosts::allow_page_origin(rt.app, address); };
  services.update_panel_window = [&rt](const std::string& address) { desktop::update_panel_window(rt.panel, address); };
  services.update_quick_window = [&rt](const std::string& address) { desktop::update_quick_window(rt.quick, address); };
  services.stop_meeting_recorder = [&rt] { desktop::stop_meeting_recorder(rt.app.states.state<desktop::Meetings>()); };
  services.begin_shutdown = [&rt] {
    static std::atomic<bool> before_shell{false};
    if (auto* s = rt.shell_state()) return s->begin_shutdown();
    return !before_shell.exchange(true);
  };
  rt.app.states.manage_running<hosts::Hosts>(std::move(services), installed, settings.restart_on_crash);
}

// Started by setup; runs for the life of the process.
void start_page_watchdog(Runtime& rt) {
  hosts::PageWatchdogServices services;
  services.shell = &rt.shell;
  services.reload_address = [&rt](const std::string& label) {
    return hosts::choose_reload_address(rt.hosts(), rt.shell, label);
  };
  services.log_folder = [] { return platform::app_log_dir(); };
  std::thread([&rt, services] { hosts::page_watchdog_thread(rt.app.states.state<hosts::PageAlive>(), services); })
      .detach();
}

// The compiled icon, written once per run; without a file the tray shows a themed icon.
std::string tray_icon_file(const context::RgbaIcon& icon) {
  auto file = platform::write_tray_icon(icon.rgba.data(), icon.width, icon.height);
  if (file) return file->string();
  write_line("No tray icon image: " + file.error());
  return "folder";
}

void build_tray(Runtime& rt, const Settings& settings) {
  if (!settings.tray) return;
  platform::TraySpec spec;
  spec.id = kTrayId;
  spec.tooltip = "Corvantel";
  spec.icon = tray_icon_file(rt.app.context->default_window_icon);
  spec.menu = desktop::tray_menu({});
  spec.on_activate = [&rt](const std::string& id) { desktop::handle_menu_event(id, rt.menu); };
  // Without a tray library the shell still runs; it just has no tray.
  if (auto created = platform::create_tray(spec); !created) write_line("No tray icon: " + created.error());
}

// Registers a shortcut whose text is not blank; answers the text when it is in use, else "".
std::string register_shortcut(const std::string& text, const char* what, std::function<void()> on_press) {
  if (is_blank(text)) return {};
  auto registered = platform::register_global_shortcut(text, std::move(on_press));
  if (!registered) {
    write_line(std::string(what) + text + ": " + registered.error());
    return {};
  }
  return text;
}

// The running program's own path, for the desktop entries; empty when it cannot be read.
std::filesystem::path own_program() {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program;
}

void handle_login_entry(const Settings& settings) {
  const auto program = own_program();
  if (program.empty()) return;
  if (settings.launch_at_login) {
    if (auto on = platform::enable_login_entry(program); !on) write_line("Could not set up starting at login: " + on.error());
    return;
  }
  auto enabled = platform::login_entry_enabled();
  if (enabled && *enabled) {
    if (auto off = platform::disable_login_entry(); !off) write_line("Could not turn off starting at login: " + off.error());
  }
}

void open_launch_inputs(Runtime& rt, const Settings& settings) {
  LaunchInputs inputs;
  inputs.folder_arguments = desktop::folder_arguments(rt.app.arguments, working_folder());
  inputs.link_folders = desktop::handle_launch_links(rt.opened_links, rt.deep_links.current());
  if (settings.reopen_folders) {
    if (auto file = config_file_path("open-folders")) {
      if (auto text = read_whole_file(*file); text && is_valid_utf8(*text)) {
        inputs.reopened = desktop::parse_folder_list(*text);
      }
    }
  }
  inputs.recent = desktop::recent_folders();
  if (auto folder = first_launch_folder(inputs)) open_folder_path(rt, *folder);
  else open_main_window(rt.main_window);
}

void setup_app(Runtime& rt) {
  migrate_config_folder(platform::app_config_dir());
  const Settings settings = load_settings();
  exchange_language(resolve_language(settings.language, system_languages()));
  register_hosts(rt, settings);
  start_page_watchdog(rt);
  rebuild_menu_bar(rt.appearance);
  build_tray(rt, settings);
  start_meetings_watch(rt.app, settings);
  // A press before `Shell` is registered is ignored.
  const std::string shortcut = register_shortcut(settings.global_shortcut, "Could not use the shortcut ", [&rt] {
    if (rt.shell_state()) core::on_global_shortcut(core::ShortcutState::Pressed, toggle_services(rt));
  });
  register_shortcut(settings.quick_ask, "Could not use the quick ask shortcut ", [&rt] { toggle_quick_ask(rt); });
  start_double_control(settings, [&rt] { toggle_quick_ask(rt); });
  rt.app.states.manage_running<Shell>(shortcut, settings.theme, settings.language, rt.app.updater_gate);
  listen_for_opened_urls(rt.deep_links, rt.opened_links);
  if (auto program = own_program(); !program.empty()) {
    platform::register_scheme_handler(program, context::deep_link_schemes(rt.app.context->config));
  }
  handle_login_entry(settings);
  open_launch_inputs(rt, settings);
  start_update_watch(rt.app, rt.update, settings.check_for_updates);
}

}  // namespace

std::optional<std::string> first_launch_folder(const LaunchInputs& inputs) {
  for (const auto* list : {&inputs.folder_arguments, &inputs.link_folders, &inputs.reopened, &inputs.recent}) {
    if (!list->empty()) return list->front();
  }
  return std::nullopt;
}

void migrate_config_folder(const std::optional<std::filesystem::path>& current) {
  if (!current || !current->has_parent_path()) return;
  const auto old = current->parent_path() / kOldIdentifier;
  if (old == *current) return;
  std::error_code error;
  if (!std::filesystem::is_directory(old, error)) return;
  // Only when the new folder cannot be examined at all (missing, or any other error).
  if (std::filesystem::status(*current, error).type() != std::filesystem::file_type::not_found && !error) return;
  std::filesystem::rename(old, *current, error);  // one rename; failures are ignored
}

int run_shell(App& app, int argc, char** argv) {
  // Windows carry the application id (WM_CLASS on X11, the app id on Wayland), so the desktop
  // matches them to the entry of that id, which also gets the launcher badge and the links.
  // The class is set after GTK starts, which would otherwise make it the capitalised name.
  g_set_prgname(platform::kAppIdentifier);
  if (!gtk_init_check(&argc, &argv)) fatal(concat(kBuildFailure, ": ", no_display_reason()));
  gdk_set_program_class(platform::kAppIdentifier);
  platform::bind_main_thread();

  auto* rt = new Runtime(app);
  hold_launch_deep_link(rt->deep_links, app);
  auto role = platform::claim_single_instance(
      platform::kSingleInstanceBusName,
      [&] {
        std::vector<std::string> all = {"corvantel-desktop"};
        all.insert(all.end(), app.arguments.begin(), app.arguments.end());
        return all;
      }(),
      working_folder(),
      [rt](std::vector<std::string> args, std::string cwd) { on_second_start(*rt, args, cwd); });
  if (role == platform::InstanceRole::Forwarded) return 0;
  if (role == platform::InstanceRole::HandOverFailed) return 1;

  platform::quit_on_termination_signals();
  context::register_shell_scheme(app.context);
  if (auto config = platform::app_config_dir()) rt->shell.enable_window_state(*config / platform::kWindowStateFile);

  wire_appearance(*rt);
  wire_main_window(*rt);
  wire_commands(*rt);
  wire_menu(*rt);
  wire_opened_links(rt->opened_links, app, rt->shell, rt->dialogs, rt->main_window);
  wire_link_commands(rt->commands, app);
  // Before Quick Ask copies the app webviews' handlers, so its page gets the download hook too.
  rt->drops = drop_services(rt->shell);
  wire_drops(rt->shell, rt->drops);
  wire_downloads(rt->shell, app.states.state<desktop::Saved>(), desktop_file_openers(), rt->main_window.webview_handlers,
                 rt->commands);
  rt->quick = quick_services(app, rt->main_window);
  rt->panel = panel_services(app, rt->shell);
  rt->record_meetings = record_meetings_services(app, [rt] { refresh_tray(*rt); });
  wire_update_services(
      app, rt->shell, rt->update, [rt] { rt->shell.save_window_state(); },
      [rt] { return rt->shell.shown_window_widget(std::string(core::kMainLabel)); });
  wire_update_commands(rt->update, rt->commands);
  wire_browser(rt->browser, rt->shell, app.states.state<browser::Pages>(), rt->commands, rt->links);
  platform::install_ipc_bridge(rt->shell, core::bridge_config(rt->commands, [context = app.context](
                                                                              std::string_view key, std::string_view url,
                                                                              std::string_view window,
                                                                              std::string_view webview) {
                                 return context->authority->check_call(key, url, window, webview);
                               }));
  platform::set_on_desktop_color_scheme_changed([rt] { follow_desktop_appearance(rt->appearance); });
  // Closing the last window ends the program; a hidden Quick Ask window does not count.
  rt->shell.set_on_window_gone([rt](const std::string& label) {
    on_window_event(*rt, {core::WindowEvent::Kind::Destroyed, label, {}});
    if (core::no_window_left_open(rt->shell)) platform::request_exit(0);
  });
  rt->shell.set_on_window_focus([rt](const std::string& label, bool gained) {
    on_window_event(*rt, {gained ? core::WindowEvent::Kind::FocusGained : core::WindowEvent::Kind::FocusLost, label, {}});
  });
  platform::add_exit_hook([rt] {
    // Before the hosts stop, which takes seconds: a start meanwhile becomes the next instance
    // instead of waiting on this one, and none is taken that this one would drop.
    platform::release_single_instance();
    rt->shell.save_window_state();
    if (auto* hosts = rt->hosts()) hosts::shutdown_hosts(*hosts);
  });

  setup_app(*rt);
  return platform::run_event_loop();
}

}  // namespace corvantel
