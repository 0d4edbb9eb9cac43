#pragma once
// The tabs of a scope, found again by their labels in the window shell's list of child webviews
// at every call: listing, the front tab, closing one tab, and the sweep of idle media scopes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "browser/browser_services.hpp"

namespace corvantel::browser {

struct ScopeTab {
  std::uint32_t tab = 0;
  std::string label;  // the webview's label: how the window shell is asked about it
};

// Ascending by tab number.
std::vector<ScopeTab> list_scope_tabs(const BrowserServices& services, const std::string& window_label,
                                      const std::string& scope);

// The tab the record names as front when it is open, else the highest-numbered tab; none
// without tabs.
std::optional<ScopeTab> find_front_tab(const BrowserServices& services, const std::string& window_label,
                                       const std::string& scope);

// Forgets the tab's show stamp, then asks the window shell to close it; the shell's error text
// on failure (the stamp stays forgotten). The scope's record is left alone.
Result<void> close_tab_page(const BrowserServices& services, const std::string& label);

// Closes every media scope hidden for longer than the idle limit whose window still exists,
// except the one given; every idle entry leaves the book, the excepted one included.
struct ExceptedScope {
  std::string window_label;
  std::string scope;
};
void close_idle_media_scopes(const BrowserServices& services, const std::optional<ExceptedScope>& except);

}  // namespace corvantel::browser
