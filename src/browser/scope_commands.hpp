#pragma once
// The commands that act on a whole scope (browser_show, browser_place, browser_hide,
// browser_close, browser_close_all) and what the browser commands share: the bounds argument,
// the address check and the answer. Bodies run on the task pool, never on the main thread;
// arguments are read and the caller checked before they are called (browser_commands).

#include <string>

#include "base/result.hpp"
#include "browser/browser_services.hpp"
#include "core/command_services.hpp"

namespace corvantel::browser {

// "bounds" as an object {x, y, width, height} (any order, other keys ignored, a key given twice
// refused) or an array of exactly four numbers; the IPC argument error otherwise.
Result<Bounds> read_bounds(const core::Invocation& invocation);

// The normalised http or https address; the parser's error text, or "{} is no web address" with
// the text exactly as given.
Result<std::string> parse_web_address(const std::string& text);

// Null on success, else the error text.
void answer_browser_command(platform::IpcReply& reply, const Result<void>& outcome);

Result<void> show_scope_page(const BrowserServices& services, const std::string& window_label,
                             const std::string& scope, const std::string& url, const Bounds& bounds, double at);
Result<void> place_scope(const BrowserServices& services, const std::string& window_label, const std::string& scope,
                         const Bounds& bounds);
Result<void> hide_scope(const BrowserServices& services, const std::string& window_label, const std::string& scope);
Result<void> close_scope(const BrowserServices& services, const std::string& window_label, const std::string& scope);
Result<void> close_all_scopes(const BrowserServices& services, const std::string& window_label);

}  // namespace corvantel::browser
