#include "browser/scope_tabs.hpp"

#include <algorithm>

namespace corvantel::browser {

std::vector<ScopeTab> list_scope_tabs(const BrowserServices& services, const std::string& window_label,
                                      const std::string& scope) {
  const std::string prefix = make_scope_prefix(window_label, scope);
  std::vector<ScopeTab> tabs;
  for (auto& label : services.shell->child_webview_labels()) {
    if (auto tab = parse_tab_label(prefix, label)) tabs.push_back({*tab, std::move(label)});
  }
  std::sort(tabs.begin(), tabs.end(), [](const ScopeTab& a, const ScopeTab& b) { return a.tab < b.tab; });
  return tabs;
}

std::optional<ScopeTab> find_front_tab(const BrowserServices& services, const std::string& window_label,
                                       const std::string& scope) {
  auto record = read_scope_record(*services.pages, make_scope_prefix(window_label, scope));
  auto tabs = list_scope_tabs(services, window_label, scope);
  if (tabs.empty()) return std::nullopt;
  if (record && record->front != 0) {
    auto named = std::find_if(tabs.begin(), tabs.end(), [&](const ScopeTab& t) { return t.tab == record->front; });
    if (named != tabs.end()) return *named;
  }
  return tabs.back();
}

Result<void> close_tab_page(const BrowserServices& services, const std::string& label) {
  forget_show_stamp(*services.pages, label);
  return services.shell->close_child(label);
}

void close_idle_media_scopes(const BrowserServices& services, const std::optional<ExceptedScope>& except) {
  const auto idle = take_idle_media_scopes(*services.pages, services.now(), services.timings.media_idle);
  for (const auto& hidden : idle) {
    if (except && except->window_label == hidden.window && except->scope == hidden.scope) continue;
    if (!services.shell->has_window(hidden.window)) continue;
    forget_scope_record(*services.pages, make_scope_prefix(hidden.window, hidden.scope));
    for (const auto& tab : list_scope_tabs(services, hidden.window, hidden.scope)) {
      (void)close_tab_page(services, tab.label);
    }
  }
}

}  // namespace corvantel::browser
