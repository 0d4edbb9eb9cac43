#include "browser/tab_list.hpp"

#include "browser/scope_tabs.hpp"

namespace corvantel::browser {
namespace {

std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

TabList collect_tab_list(const BrowserServices& services, const std::string& window_label, const std::string& scope) {
  TabList list;
  for (const auto& tab : list_scope_tabs(services, window_label, scope)) {
    list.tabs.push_back({tab.tab, services.shell->webview_url(tab.label).value_or("")});
  }
  if (auto front = find_front_tab(services, window_label, scope)) list.front = front->tab;
  return list;
}

nlohmann::ordered_json tab_list_answer(const TabList& list) {
  nlohmann::ordered_json tabs = nlohmann::ordered_json::array();
  for (const auto& entry : list.tabs) tabs.push_back({{"tab", entry.tab}, {"url", entry.url}});
  nlohmann::ordered_json answer;
  answer["tabs"] = std::move(tabs);
  answer["front"] = list.front ? nlohmann::ordered_json(*list.front) : nlohmann::ordered_json(nullptr);
  answer["paused"] = list.paused;
  answer["driving"] = list.driving;
  return answer;
}

nlohmann::json write_tab_list_value(const TabList& list) {
  // nlohmann::json keeps object keys sorted by byte, which is the event form.
  nlohmann::json tabs = nlohmann::json::array();
  for (const auto& entry : list.tabs) tabs.push_back({{"tab", entry.tab}, {"url", entry.url}});
  return {{"tabs", std::move(tabs)},
          {"front", list.front ? nlohmann::json(*list.front) : nlohmann::json(nullptr)},
          {"paused", list.paused},
          {"driving", list.driving}};
}

void announce_scope_tabs(const BrowserServices& services, const std::string& window_label, const std::string& scope) {
  const TabList list = collect_tab_list(services, window_label, scope);
  std::optional<std::string> front_url;
  for (const auto& entry : list.tabs)
    if (list.front == entry.tab) front_url = entry.url;
  dispatch_page_event(services, window_label, kTabsEvent, {{"scope", scope}, {"tabs", write_tab_list_value(list)}});
  if (front_url && !front_url->empty()) {
    dispatch_page_event(services, window_label, kPageEvent, {{"scope", scope}, {"url", *front_url}});
  }
}

void dispatch_page_event(const BrowserServices& services, const std::string& window_label, const char* event,
                         const nlohmann::json& detail) {
  if (!services.shell->has_window(window_label)) return;
  std::string script = "window.dispatchEvent(new CustomEvent('";
  script += event;
  script += "',{detail:";
  script += compact(detail);
  script += "}))";
  services.shell->eval(window_label, script);
}

}  // namespace corvantel::browser
