#include "desktop/quick.hpp"

#include "base/fatal.hpp"
#include "hosts/host_status.hpp"
#include "hosts/hosts.hpp"
#include "platform/threads.hpp"
#include "platform/url.hpp"

namespace corvantel::desktop {
namespace {

using core::kQuickLabel;

constexpr std::string_view kQuickQuery = "&quick=1&session=quick";

// The folder window whose host Quick Ask shows: the one that last had the focus when it still
// has a host, else the first host. None when there is no host at all.
std::optional<std::string> chosen_host(const QuickServices& services) {
  const std::optional<std::string> focused = services.last_focused_main_label();
  hosts::Hosts& hosts = services.hosts();
  if (focused && hosts::host_folder(hosts, *focused)) return focused;
  auto all = hosts::list_hosts(hosts);
  if (all.empty()) return std::nullopt;
  return all.front().label;
}

void bring_forward(platform::WindowShell& shell) {
  shell.center(kQuickLabel);
  shell.show(kQuickLabel);
  shell.focus(kQuickLabel);
}

}  // namespace

std::string quick_url(std::string_view page_address) { return platform::with_query_suffix(page_address, kQuickQuery); }

platform::WindowSpec quick_window_spec(const QuickServices& services, const std::string& url) {
  platform::WindowSpec spec;
  spec.label = kQuickLabel;
  spec.title = translate(kQuickTitle);
  spec.url = url;
  spec.width = kQuickWindowSize.width;
  spec.height = kQuickWindowSize.height;
  spec.min_width = kQuickWindowMinimumSize.width;
  spec.min_height = kQuickWindowMinimumSize.height;
  spec.center = true;
  spec.visible = false;  // shown once its background matches the theme
  spec.keep_above = true;
  spec.skip_taskbar = true;
  spec.theme = window_theme(services.theme_setting());
  spec.init_scripts = {language_init_script(services.language_choice(), current_language())};
  for (const auto& script : services.page_scripts) spec.init_scripts.push_back(script);
  add_webview_handlers(spec, services.webview_handlers);
  return spec;
}

void toggle_quick_ask(const QuickServices& services) {
  platform::WindowShell& shell = *services.shell;
  if (shell.is_visible(kQuickLabel).value_or(false) && shell.has_focus(kQuickLabel)) {
    shell.hide(kQuickLabel);
    return;
  }
  // Ends once the window is shown or the folder window has been asked for.
  platform::spawn_detached([services] { quick_window_thread(services); });
}

void quick_window_thread(const QuickServices& services) {
  if (!services.shell || !services.quick || !services.hosts || !services.last_focused_main_label)
    fatal("Quick Ask was asked for before the shell's states were registered");
  platform::WindowShell& shell = *services.shell;
  Quick& quick = *services.quick;

  const auto label = chosen_host(services);
  if (!label) {
    services.open_main_window();
    return;
  }
  const auto page = hosts::host_page_address(services.hosts(), *label);
  if (!page) {
    services.show_window(*label);
    return;
  }
  const std::string url = quick_url(*page);

  if (shell.has_window(kQuickLabel)) {
    if (hosts::send_host_address(quick.lock, quick.url, shell, kQuickLabel, *page, url)) {
      bring_forward(shell);
      return;
    }
    // It shows another origin (or was never given one): build it afresh.
    shell.destroy(kQuickLabel);
  }
  // A second toggle racing this one may have built it first; the shell refuses the second
  // window of one label, silently.
  if (!shell.create_window(quick_window_spec(services, url))) return;
  {
    std::lock_guard lock(quick.lock);
    quick.url = *page;
  }
  set_window_background(shell, services.theme_setting(), kQuickLabel);
  shell.show(kQuickLabel);
  shell.focus(kQuickLabel);
}

void update_quick_window(const QuickServices& services, const std::string& page_address) {
  platform::WindowShell& shell = *services.shell;
  if (!shell.has_window(kQuickLabel)) return;
  hosts::send_host_address(services.quick->lock, services.quick->url, shell, kQuickLabel, page_address,
                           quick_url(page_address));
}

}  // namespace corvantel::desktop
