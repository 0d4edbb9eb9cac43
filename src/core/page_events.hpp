#pragma once
// Small shared operations for talking to pages and bringing windows forward. They keep no state
// and run on any thread; window requests go through the window shell.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_shell.hpp"

namespace corvantel::core {

// "window.dispatchEvent(new CustomEvent('<event>', { detail: <detail> }))". The name is a fixed
// event name of the program and the detail JSON the caller wrote, so both go in as they are.
std::string page_event_script(std::string_view event, std::string_view detail);

// Nothing happens for a label without a webview; the page's result is never awaited.
void send_page_event(platform::WindowShell& shell, const std::string& label, std::string_view event,
                     std::string_view detail);
void send_page_event_and_focus(platform::WindowShell& shell, const std::string& label, std::string_view event,
                               std::string_view detail);

// Unminimizes, shows and focuses the window; nothing for a missing window.
void show_window(platform::WindowShell& shell, const std::string& label);

// The last focused window when it still exists, else any open window, else none.
std::optional<std::string> target_window_label(const std::optional<std::string>& last_focused,
                                               const platform::WindowShell& shell);

// Invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The last path component when it is a normal name; otherwise (root, "..", empty) the whole path.
std::string folder_display_name(std::string_view path);

std::optional<std::string> nth_recent_folder(const std::vector<std::string>& recent, std::size_t n);

// Resolves the path (it must exist) and asks `show_items` to show it selected in the file
// manager, as a file:// address. Nothing when the path cannot be resolved; errors are ignored.
void reveal_in_file_manager(const std::string& path, const std::function<void(const std::string& file_uri)>& show_items);

}  // namespace corvantel::core
