#pragma once
// The one WebKit web context every webview of the shell shares, and the custom URI schemes
// registered on it.

#include <functional>
#include <string>
#include <utility>
#include <vector>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace corvantel::platform {

// The shell's own scheme: its embedded pages are served as corvantel-shell://localhost/<path>.
inline constexpr const char* kShellScheme = "corvantel-shell";
inline constexpr const char* kStatusPageUrl = "corvantel-shell://localhost/index.html";

struct SchemeRequest {
  std::string uri;
  std::string host;  // the address's host as written; empty when it has none
  std::string path;  // the address's path, "/" when empty
};

struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

using SchemeHandler = std::function<SchemeResponse(const SchemeRequest&)>;

// Main thread only. Created on first use.
WebKitWebContext* shell_web_context();

// What a webview of the shell shows, which decides how it is drawn (see new_shell_webview).
enum class WebviewRole {
  WindowPage,  // a window's own page: composited, its window repainting it whole (whole_page_repaints)
  Tab,         // a child webview laid over a window's page: drawn without compositing
};

// Main thread only: a new webview on the shared context with `scripts` as its script set, drawn
// as its role asks. Floating, like any new widget.
WebKitWebView* new_shell_webview(WebKitUserContentManager* scripts, WebviewRole role);

// Main thread only, before the first webview loads a page of that scheme. The handler runs on
// the main thread for every request.
void register_scheme(const std::string& scheme, SchemeHandler handler);

}  // namespace corvantel::platform
