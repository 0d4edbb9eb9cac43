#pragma once
// Files dropped onto an app page: the page hears "corvantel:drag" while files are dragged over it
// and "corvantel:drop" with them when they are dropped, small images inline as data URLs and
// every other item as a path (small files inline as well).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_shell.hpp"

namespace corvantel::desktop {

// A file is inlined when it has at most this many bytes.
inline constexpr std::uintmax_t kInlineLimitBytes = 10'485'760;

inline constexpr std::string_view kDragEvent = "corvantel:drag";
inline constexpr std::string_view kDropEvent = "corvantel:drop";
inline constexpr std::string_view kOctetStream = "application/octet-stream";

// The type of an image by its lower-cased extension; none when it is not one of the five.
std::optional<std::string_view> image_mime_type(std::string_view extension);
// The type of any other file by its lower-cased extension; application/octet-stream when it has
// none or it is not listed.
std::string_view document_mime_type(std::optional<std::string_view> extension);

struct InlineFile {
  std::string name;      // the file's name, invalid UTF-8 replaced
  std::string data_url;  // "data:{mime};base64,{content}"
};

// The whole file as a data URL of type `mime`, when `path` (links followed) is a regular file of
// at most kInlineLimitBytes whose last component is a name. None otherwise; reading never blocks
// on a FIFO or a device.
std::optional<InlineFile> read_as_data_url(const std::filesystem::path& path, std::string_view mime);

// The detail of "corvantel:drop" for the dropped paths, in order: compact JSON with every
// object's keys sorted, {"images":[{"dataUrl","name"}…],"paths":[{"dataUrl"?,"folder","name"?,"path"}…]}.
// Each path is taken in its canonical form when it has one. Reads the files: not for the main thread.
std::string drop_payload(const std::vector<std::string>& paths);
// The same detail for a drop whose files could not be read: every path as dropped, "folder"
// false, nothing inline. Reads nothing.
std::string unread_drop_payload(const std::vector<std::string>& paths);

// "window.dispatchEvent(new CustomEvent('corvantel:drag', { detail: true }))", or false.
std::string drag_state_script(bool dragging);

struct DropServices {
  platform::WindowShell* shell = nullptr;  // required
  // Runs a window's drag reports off the main thread (the dropped files are read there), one
  // after another in the order given for that label: a queue per window in the program. When no
  // thread can be started for them, each report's `unstarted` runs instead, in order, on the
  // calling thread.
  std::function<void(const std::string& label, std::function<void()> report, std::function<void()> unstarted)>
      run_in_order;
};

// The page of `label` hears the drag state (Enter: true; Leave and Drop: false; Over: nothing),
// and for a drop, after the drag state, "corvantel:drop" with `drop_payload`; its window is then
// asked to take the focus. The page hears the reports in the order they came, a drop whose files
// are still being read included. Nothing reaches any page when no webview has the label. A drop
// whose files no thread can read reaches the page all the same, with `unread_drop_payload`.
void handle_drag_drop(const DropServices& services, const std::string& label, const platform::DragDropEvent& event);

// The webviews' drag hook: ignores browser tabs ("browser-…"), whose sites get no files this
// way; hands every other report to handle_drag_drop.
void on_drag_drop(const DropServices& services, const std::string& label, const platform::DragDropEvent& event);

}  // namespace corvantel::desktop
