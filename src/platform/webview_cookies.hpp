#pragma once
// A webview's cookie store, reached through WebKit's cookie manager of the webview's website data.
// Main thread only; the window shell carries the requests there and waits for the reads.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "base/result.hpp"
#include "platform/window_shell.hpp"

namespace corvantel::platform {

using CookiesAnswer = std::function<void(Result<std::vector<Cookie>>)>;

// The cookies the store would send to `url`, or every cookie of the store without one. `done` is
// called once, later, on the main thread, with the cookies or WebKit's error text.
void fetch_webview_cookies(WebKitWebView* view, const std::optional<std::string>& url, CookiesAnswer done);

// Asks the store to delete the cookie; the store matches it by name, value, domain and path. Not
// waited for.
void delete_webview_cookie(WebKitWebView* view, const Cookie& cookie);

}  // namespace corvantel::platform
