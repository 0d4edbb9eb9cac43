#include "core/main_window.hpp"
#include "core/settings.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>

#include "base/fatal.hpp"
#include "platform/web_context.hpp"

namespace corvantel {
namespace {

std::string label_of(std::string_view label) { return std::string(label); }

void spawn_detached(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
}

}  // namespace

ProductFolders product_folders() {
  const auto home = home_folder();
  return {product_folder("XDG_CONFIG_HOME", ".config", home), product_folder("XDG_DATA_HOME", ".local/share", home)};
}

bool is_first_run(const ProductFolders& folders) {
  if (!folders.config || !folders.data) return false;
  auto config = list_folder(*folders.config);
  auto data = list_folder(*folders.data);
  if (!config || !data || !config->empty()) return false;
  for (const auto& name : *data)
    if (name != "app" && name != "login-path") return false;
  return true;
}

std::string language_init_script(LanguageChoice choice, Language language) {
  std::string script = "(() => { ";
  script += "try { localStorage.setItem('corvantel.language', sessionStorage.getItem('corvantel.languageNow') ?? '";
  script += language_choice_name(choice);
  script += "'); } catch {}";
  script += " const mark = () => { const root = document.documentElement; if (!root) return; let lang = '";
  script += language_code(language);
  script +=
      "'; try { const choice = localStorage.getItem('corvantel.language'); const known = ['en', 'ko', 'ja', 'zh', "
      "'es']; if (known.includes(choice)) lang = choice; else if (choice === 'system') { const base = "
      "(navigator.languages[0] ?? '').toLowerCase().split(/[-_]/)[0]; lang = known.includes(base) ? base : 'en'; } } "
      "catch {} root.lang = lang; ";
  script += " }; mark(); document.addEventListener('DOMContentLoaded', mark); })();";
  return script;
}

std::string user_home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

bool MainPageEvents::reset_unless_window_exists(const platform::WindowShell& shell) {
  std::lock_guard lock(mutex_);
  if (shell.has_window(label_of(kMainLabel))) return false;
  loaded_ = false;
  waiting_.clear();
  return true;
}

bool MainPageEvents::send_now_or_hold(Event event) {
  std::lock_guard lock(mutex_);
  if (loaded_) return true;
  waiting_.push_back(std::move(event));
  return false;
}

void MainPageEvents::page_started() {
  std::lock_guard lock(mutex_);
  loaded_ = false;
}

std::vector<MainPageEvents::Event> MainPageEvents::page_finished() {
  std::lock_guard lock(mutex_);
  loaded_ = true;
  return std::exchange(waiting_, {});
}

platform::WindowSpec& add_webview_handlers(platform::WindowSpec& spec, const WebviewHandlers& handlers) {
  if (handlers.new_download_handler) spec.on_download = handlers.new_download_handler();
  spec.on_navigation = handlers.on_navigation;
  spec.on_new_window = handlers.on_new_window;
  return spec;
}

void set_window_background(platform::WindowShell& shell, Theme theme, const std::string& label) {
  if (!shell.has_window(label)) return;
  bool dark = theme == Theme::Dark;
  if (theme == Theme::System) dark = shell.color_scheme(label) == platform::ColorScheme::Dark;
  shell.set_background(label, std::string(dark ? kDarkBackground : kLightBackground));
}

bool create_main_window(const MainWindowServices& services, const std::string& folder) {
  Shell* record = services.shell_record ? services.shell_record() : nullptr;
  if (!services.shell || !record || !services.at_login || !services.first_run_window || !services.start_host)
    fatal("the main window was asked for before the shell's states were registered");
  platform::WindowShell& shell = *services.shell;
  const std::string label = label_of(kMainLabel);
  // From the check to the end of the build, so a second caller finds the window built, and
  // events for its page are not dropped by a reset in between.
  std::unique_lock creating(record->main_window_lock());
  if (!services.page_events->reset_unless_window_exists(shell)) return false;

  const bool first_run = is_first_run(product_folders());
  services.first_run_window->exchange(first_run);
  const Theme theme = services.theme_setting();
  const WindowSize size = first_run ? kFirstRunWindowSize : kMainWindowSize;

  platform::WindowSpec spec;
  spec.label = label;
  spec.title = std::string(kMainTitle);
  spec.url = platform::kStatusPageUrl;
  spec.width = size.width;
  spec.height = size.height;
  spec.min_width = kMainWindowMinimumSize.width;
  spec.min_height = kMainWindowMinimumSize.height;
  spec.center = first_run;
  spec.visible = false;
  spec.theme = window_theme(theme);
  spec.init_scripts = {language_init_script(services.language_choice(), current_language())};
  if (!services.heartbeat_script.empty()) spec.init_scripts.push_back(services.heartbeat_script);
  for (const auto& script : services.page_scripts) spec.init_scripts.push_back(script);
  spec.on_load = [events = services.page_events, on_page_load = services.on_page_load,
                  send = services.send_page_event](const std::string& l, platform::LoadEvent event, const std::string& url) {
    if (on_page_load) on_page_load(l, event, url);
    if (event == platform::LoadEvent::Started) events->page_started();
    if (event == platform::LoadEvent::Finished)
      for (const auto& [name, detail] : events->page_finished()) send(l, name, detail);
  };
  add_webview_handlers(spec, services.webview_handlers);

  const bool built = shell.create_window(spec);
  creating.unlock();
  // A failed build stays silent; a window made meanwhile by anything else counts as existing.
  if (!built) return !shell.has_window(label);
  set_window_background(shell, theme, label);
  if (services.on_window_created) services.on_window_created(label);
  if (!services.at_login->exchange(false)) {
    shell.show(label);
    shell.focus(label);
  }
  services.start_host(label, folder);
  services.save_open_folders();
  services.refresh_tray();
  return true;
}

void main_window_thread(const MainWindowServices& services) {
  if (!create_main_window(services, user_home_folder())) services.show_window(label_of(kMainLabel));
}

void open_main_window(const MainWindowServices& services) {
  if (services.shell->has_window(label_of(kMainLabel))) {
    services.show_window(label_of(kMainLabel));
    return;
  }
  // Started here, ends when the window is built and its host started.
  spawn_detached([services] { main_window_thread(services); });
}

void send_main_page_event_and_focus(const MainWindowServices& services, std::string_view event,
                                    const std::string& detail_json) {
  const std::string label = label_of(kMainLabel);
  if (services.page_events->send_now_or_hold({std::string(event), detail_json}))
    services.send_page_event(label, event, detail_json);
  services.shell->focus(label);
}

}  // namespace corvantel
