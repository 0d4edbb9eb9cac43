#include "browser/tab_commands.hpp"

#include <algorithm>

#include "browser/placement.hpp"
#include "browser/scope_commands.hpp"
#include "browser/scope_tabs.hpp"
#include "browser/tab_opener.hpp"

namespace corvantel::browser {

std::string no_page_text(std::uint32_t tab) { return "There is no page " + std::to_string(tab); }

TabList list_tabs(const BrowserServices& services, const std::string& window_label, const std::string& scope) {
  return collect_tab_list(services, window_label, scope);
}

Result<void> open_tab(const BrowserServices& services, const std::string& window_label, const std::string& scope,
                      const std::string& url) {
  announce_scope_tabs(services, window_label, scope);
  auto address = parse_web_address(url);
  if (!address) return std::unexpected(address.error());
  // The opener announces the new list itself, from the main thread.
  auto opened = open_scope_tab(services, window_label, scope, *address);
  if (!opened) return std::unexpected(opened.error());
  return {};
}

Result<void> select_tab(const BrowserServices& services, const std::string& window_label, const std::string& scope,
                        std::uint32_t tab) {
  announce_scope_tabs(services, window_label, scope);
  const auto tabs = list_scope_tabs(services, window_label, scope);
  if (std::none_of(tabs.begin(), tabs.end(), [&](const ScopeTab& t) { return t.tab == tab; })) {
    return fail(no_page_text(tab));
  }
  change_scope_record(*services.pages, make_scope_prefix(window_label, scope),
                      [tab](ScopeRecord& record) { record.front = tab; });
  if (auto placed = apply_scope_placement(services, window_label, scope); !placed) return placed;
  announce_scope_tabs(services, window_label, scope);
  return {};
}

Result<void> close_tab(const BrowserServices& services, const std::string& window_label, const std::string& scope,
                       std::uint32_t tab) {
  announce_scope_tabs(services, window_label, scope);
  const auto tabs = list_scope_tabs(services, window_label, scope);
  auto closing = std::find_if(tabs.begin(), tabs.end(), [&](const ScopeTab& t) { return t.tab == tab; });
  if (closing == tabs.end()) return fail(no_page_text(tab));

  const std::string prefix = make_scope_prefix(window_label, scope);
  if (auto front = find_front_tab(services, window_label, scope); front && front->tab == tab) {
    if (tabs.size() == 1) {
      forget_scope_record(*services.pages, prefix);
    } else {
      const auto next = closing + 1 != tabs.end() ? closing + 1 : closing - 1;
      change_scope_record(*services.pages, prefix, [&](ScopeRecord& record) { record.front = next->tab; });
    }
  }
  if (auto closed = close_tab_page(services, closing->label); !closed) return closed;
  if (auto placed = apply_scope_placement(services, window_label, scope); !placed) return placed;
  announce_scope_tabs(services, window_label, scope);
  return {};
}

}  // namespace corvantel::browser
