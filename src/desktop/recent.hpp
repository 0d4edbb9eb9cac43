#pragma once
// Recent folders and the opening of a folder.
//
// The recent list lives only in two files of the app config folder: "recent-folders" (most
// recent first, rewritten at every opening) and "last-folder" (read as the least recent entry,
// never written here). Every reader goes back to the files, so a folder that disappears drops
// out of the list at the next read. The same line format serves the shell core's "open-folders".

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantel::desktop {

inline constexpr std::size_t kRecentFolderLimit = 8;
inline constexpr std::string_view kRecentFoldersFile = "recent-folders";
inline constexpr std::string_view kLastFolderFile = "last-folder";
inline constexpr std::string_view kOpenFolderEvent = "corvantel:open-folder";
// Shown to the user, translated, when a path given to open is not a folder.
inline constexpr std::string_view kNotAFolderMessage = "{folder} is not a folder Corvantel can open.";

// kNotAFolderMessage in the UI language, naming the folder as dialogs show a folder (cut, with
// visible control characters).
std::string not_a_folder_message(std::string_view folder);

// Two paths name the same folder when their bytes are equal or their components are: repeated
// and trailing separators and "." components after the first do not count. ".." is kept and
// links are not resolved, so /a/../a/b differs from /a/b.
bool same_folder_path(std::string_view a, std::string_view b);

// The lines of a folder-list file that name existing folders (links followed), trimmed, in file
// order, without repeats. No limit on their number.
std::vector<std::string> parse_folder_list(std::string_view text);

// The file text for a list: paths joined by "\n", no final newline, invalid UTF-8 replaced.
std::string format_folder_list(const std::vector<std::string>& folders);

// Replaces `file_name` in the app config folder (created when missing) with the list, through
// `replace_file`: never half a list after a crash, never over anything but a regular file. Errors
// are ignored: the old file (or none) stays.
void write_folder_list(std::string_view file_name, const std::vector<std::string>& folders);

// "recent-folders" then "last-folder", parsed as one list and cut to the limit. A missing,
// unreadable (a FIFO, a device, over the size limit) or non-UTF-8 file counts as empty.
std::vector<std::string> recent_folders();

// `list` with `folder` moved (or added) to the front and cut to the limit.
std::vector<std::string> with_recent_folder(std::vector<std::string> list, const std::string& folder);

// Reads, updates and rewrites "recent-folders" under one process-wide lock, so two folders
// opened at the same moment both land in the list. A "recent-folders" that exists but cannot be
// read is left as it is.
void record_recent_folder(const std::string& folder);

// What opening a folder needs from the rest of the shell.
struct OpenFolderServices {
  // Tells the user, without waiting, in an error message dialog with the default title.
  std::function<void(const std::string& message)> show_error;
  std::function<void()> rebuild_menu_bar;
  // Creates the window "main" on the status page and starts its host in the folder; false
  // when a main window existed already.
  std::function<bool(const std::string& folder)> create_main_window;
  // Delivers the event to the page of "main" and focuses the window.
  std::function<void(std::string_view event, const std::string& detail_json)> send_main_page_event_and_focus;
  std::function<void(const std::string& label)> show_window;
};

// Thread body, one per opening: checks the folder, records it as the most recent, and opens it
// in a new main window or hands it to the page of the existing one.
void open_folder_thread(const OpenFolderServices& services, const std::string& folder);

}  // namespace corvantel::desktop
