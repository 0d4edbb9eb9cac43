#pragma once
// The commands that work with the single tabs of a scope: browser_tabs, browser_tab_open,
// browser_tab_select and browser_tab_close. Those that change tabs tell the page the list before
// they act and again after they succeed.

#include <cstdint>
#include <string>

#include "base/result.hpp"
#include "browser/browser_services.hpp"
#include "browser/tab_list.hpp"

namespace corvantel::browser {

// "There is no page {n}".
std::string no_page_text(std::uint32_t tab);

TabList list_tabs(const BrowserServices& services, const std::string& window_label, const std::string& scope);
Result<void> open_tab(const BrowserServices& services, const std::string& window_label, const std::string& scope,
                      const std::string& url);
Result<void> select_tab(const BrowserServices& services, const std::string& window_label, const std::string& scope,
                        std::uint32_t tab);
// Closing the front tab brings the next higher tab to the front, else the one below; closing
// the only tab forgets the scope's record.
Result<void> close_tab(const BrowserServices& services, const std::string& window_label, const std::string& scope,
                       std::uint32_t tab);

}  // namespace corvantel::browser
