#pragma once
// Downloads of the shell's webviews. WebKit announces every download on the shared web context,
// not on the webview, so each is routed here to the hook of the webview that started it.

#include <functional>
#include <string>

#include "platform/window_shell.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace corvantel::platform {

using DownloadHook = std::function<void(const DownloadEvent&)>;

// Main thread. Gives `view` its download hook (nothing, or an empty hook: the webview's downloads
// are cancelled) and starts routing the shared context's downloads, once per process.
//
// A routed download is written into the user's Downloads folder under the server's suggested name
// made safe (`safe_download_name`), as "name (1).ext" and so on when the name or the engine's
// partial file of it is taken there, or the name by a download still running; it never
// overwrites a file. A download of a webview without a hook, such as a site page in a browser
// tab, is cancelled before anything is written.
void set_download_hook(WebKitWebView* view, DownloadHook hook);

}  // namespace corvantel::platform
