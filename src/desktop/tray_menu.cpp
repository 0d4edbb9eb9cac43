#include "desktop/tray_menu.hpp"

#include "core/language.hpp"
#include "core/page_events.hpp"
#include "desktop/menu.hpp"
#include "hosts/hosts.hpp"
#include "platform/paths.hpp"
#include "platform/tray.hpp"

namespace corvantel::desktop {

using platform::MenuItem;

std::int64_t waiting_total(const std::vector<TrayEntry>& entries) {
  std::int64_t total = 0;
  for (const auto& e : entries) total += e.waiting > 0 ? e.waiting : 0;
  return total;
}

platform::Menu tray_menu(const std::vector<TrayEntry>& entries) {
  platform::Menu menu;
  for (const auto& entry : entries) {
    std::string name = core::folder_display_name(entry.folder);
    std::string text = entry.waiting >= 1
                           ? translate_and_fill("{name} ({count} waiting)", {{"name", name}, {"count", std::to_string(entry.waiting)}})
                           : name;
    menu.push_back(MenuItem::item("window:" + entry.label, std::move(text)));
  }
  if (!entries.empty()) menu.push_back(MenuItem::separator());
  menu.push_back(MenuItem::item("open-folder", translate("Open Folder…")));
  menu.push_back(MenuItem::item("quick-ask", translate("Quick Ask")));
  menu.push_back(MenuItem::item("tray:manage", translate("Settings…")));
  menu.push_back(MenuItem::separator());
  menu.push_back(MenuItem::item("quit", translate("Quit Corvantel")));
  return menu;
}

std::optional<std::string> tray_title(bool recording, std::int64_t total) {
  constexpr const char* kRecordingMark = "\u25A0";
  if (!recording) return total >= 1 ? std::optional<std::string>(std::to_string(total)) : std::nullopt;
  return total >= 1 ? std::string(kRecordingMark) + " " + std::to_string(total) : std::string(kRecordingMark);
}

void refresh_tray_with(const std::vector<TrayEntry>& entries, bool recording, const platform::WindowShell& shell) {
  const std::int64_t total = waiting_total(entries);
  if (platform::tray_exists("tray")) {
    platform::set_tray_menu("tray", tray_menu(entries));
    platform::set_tray_title("tray", tray_title(recording, total));
  }
  if (shell.window_labels().empty()) return;
  platform::set_launcher_badge(total >= 1 ? std::optional<std::int64_t>(total) : std::nullopt,
                               std::string(platform::kAppIdentifier) + ".desktop");
}

std::vector<TrayEntry> tray_entries(const hosts::Hosts& hosts) {
  std::vector<TrayEntry> entries;
  for (auto& summary : hosts::list_hosts(hosts)) {
    entries.push_back({std::move(summary.label), summary.folder.string(), summary.pending});
  }
  return entries;
}

void refresh_tray(const hosts::Hosts& hosts, bool recording, const platform::WindowShell& shell) {
  refresh_tray_with(tray_entries(hosts), recording, shell);
}

}  // namespace corvantel::desktop
