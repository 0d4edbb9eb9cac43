#pragma once
// Files dragged onto a webview from another program (a file manager, a desktop): the webview's
// own GTK 3 drag signals are the one place they are heard, so a drop reaches the page once.

#include <functional>

#include "platform/window_shell.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace corvantel::platform {

// Main thread. From now on, drags from other programs that offer "text/uri-list" are taken from
// WebKit and reported to `report` (Drop with the local paths of the "file:" addresses, in order;
// other addresses are left out). Every other drag stays WebKit's, so drag and drop inside the
// page, between the shell's own windows and of plain text keeps working. `report` lives as long
// as the webview.
void take_file_drops(WebKitWebView* view, std::function<void(const DragDropEvent&)> report);

}  // namespace corvantel::platform
