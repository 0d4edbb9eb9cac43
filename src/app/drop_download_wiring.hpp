#pragma once
// Drops and downloads bound to the running shell: the drag hook of every window's webview, the
// download hook of every app webview, and the `download_open` command.

#include "core/command_services.hpp"
#include "core/main_window.hpp"
#include "desktop/downloads.hpp"
#include "desktop/drop.hpp"

namespace corvantel::platform {
class GtkWindowShell;
}

namespace corvantel {

// The desktop's launcher and the file manager's reveal.
desktop::FileOpeners desktop_file_openers();

// Each window's drag reports wait in a queue of the window's own, where dropped files are read.
desktop::DropServices drop_services(platform::WindowShell& shell);

// Main thread, before windows are built: files dropped on a window's webview reach its page.
void wire_drops(platform::GtkWindowShell& shell, const desktop::DropServices& services);

// Every app webview built with `handlers` gets a download hook with a pending table of its own,
// and `download_open` answers from `saved` through `openers`. `shell` and `saved` must live as
// long as the program.
void wire_downloads(platform::WindowShell& shell, desktop::Saved& saved, desktop::FileOpeners openers,
                    WebviewHandlers& handlers, core::CommandServices& commands);

}  // namespace corvantel
