#pragma once
// What an app page may navigate to, and what happens to everything else: web and mail links go
// to the desktop, local and script addresses are dropped, any other scheme is asked about first.
// New windows are never opened inside the shell.

#include <functional>
#include <string>

#include "base/result.hpp"
#include "core/dialogs.hpp"

namespace corvantel::desktop {

enum class LinkClass { Open, Ignore, Ask };

LinkClass link_class(const std::string& url);

struct LinkServices {
  std::function<bool()> hosts_registered;
  std::function<bool(const std::string& url)> is_host_origin;
  std::function<Result<void>(const std::string& url)> open_external_link;
  // Hands the dialog task to the main thread; false when that fails.
  std::function<bool(core::ConfirmPrompt prompt)> post_open_elsewhere_prompt;
};

// The status page, blob:, data:, about:, and http(s) addresses of a host's page origin.
bool admit_navigation(const std::string& url, const LinkServices& services);

// Any thread. Acts on the address by its class; never builds a dialog itself.
void route_external_link(const LinkServices& services, const std::string& label, const std::string& url);

// The navigation hook: admitted navigations go ahead; a refused one is routed only when a user
// gesture started it. WebKitGTK 4.1 does not say whether a navigation is in the main frame, so
// this is what keeps a sub-frame from opening another program (or raising a dialog) on its own.
bool on_navigation(const LinkServices& services, const std::string& label, const std::string& url, bool user_gesture);

// The new-window hook: never opens a window; routes the address under the same gesture rule.
void on_new_window(const LinkServices& services, const std::string& label, const std::string& url, bool user_gesture);

}  // namespace corvantel::desktop
