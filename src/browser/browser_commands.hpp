#pragma once
// The browser panel's fifteen page commands, as the dispatcher hands them over. Each reads its
// arguments first (so a malformed call gets the argument error even from a page that may not
// call), then runs the caller check, then its body, and answers the call itself. Called on the
// task pool.

#include "browser/browser_services.hpp"
#include "core/command_services.hpp"

namespace corvantel::browser {

void run_browser_command(core::Invocation invocation, const BrowserServices& services);

}  // namespace corvantel::browser
