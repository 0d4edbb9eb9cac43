#pragma once
// What the app page hears about its scopes: the tab list it asks for with browser_tabs, and the
// "corvantel:browser-tabs" and "corvantel:browser-page" events sent to it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/browser_services.hpp"

namespace corvantel::browser {

inline constexpr const char* kTabsEvent = "corvantel:browser-tabs";
inline constexpr const char* kPageEvent = "corvantel:browser-page";

struct TabEntry {
  std::uint32_t tab = 0;
  std::string url;  // the tab's current address; empty when it cannot be read
};

struct TabList {
  std::vector<TabEntry> tabs;  // ascending by tab number
  std::optional<std::uint32_t> front;
  bool paused = false;
  bool driving = false;
};

TabList collect_tab_list(const BrowserServices& services, const std::string& window_label, const std::string& scope);

// The answer of browser_tabs: keys in the record's order (tabs, front, paused, driving).
nlohmann::ordered_json tab_list_answer(const TabList& list);
// The form inside events: every object's keys in ascending byte order.
nlohmann::json write_tab_list_value(const TabList& list);

// Sends the scope's tabs, then the front tab's address when it has one, to the window's page.
void announce_scope_tabs(const BrowserServices& services, const std::string& window_label, const std::string& scope);

// Evaluates "window.dispatchEvent(new CustomEvent('<event>',{detail:<json>}))" in the webview of
// that label; nothing when there is none. The result is not awaited.
void dispatch_page_event(const BrowserServices& services, const std::string& window_label, const char* event,
                         const nlohmann::json& detail);

}  // namespace corvantel::browser
