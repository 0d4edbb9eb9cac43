#pragma once
// Native dialogs on GTK: the question dialog of the link confirmations and the folder picker.
// Texts are shown as data: never a printf format, never markup.

#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace corvantel::platform {

class GtkWindowShell;

struct QuestionDialog {
  std::string parent_label;
  std::string title;  // main text and window title
  std::string body;   // secondary text
  std::string cancel_text;
  std::string open_text;
};

// Main thread. Shows a modal question dialog over the window of `parent_label` with "Cancel"
// (the default response) and "Open", returns at once, and later calls `answer(true)` for Open or
// `answer(false)` for anything else, exactly once. False (and no call) when there is no window.
bool show_question_dialog(GtkWindowShell& shell, const QuestionDialog& dialog, std::function<void(bool open)> answer);

// Main thread. Shows the folder picker (no title, no start folder, no parent) and returns at
// once; `picked` runs on the main thread with the folder's path, or none when cancelled. While a
// picker is open no other opens: `picked` gets none at once, as for a cancel.
void show_folder_picker(std::function<void(std::optional<std::string> folder)> picked);

// Main thread. The widget of the open question dialog over `parent_label`, for tests; or null.
void* question_dialog_widget_for_tests(const std::string& title);

// Any thread. Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems) to show
// the file:// address selected. Errors are ignored.
void show_items_in_file_manager(const std::string& file_uri);

// Blocks the calling thread (never the main one) for the file manager's answer, at most
// kRevealTimeoutMs: asks it to show the file at `absolute_path` selected. The error's text when
// the path cannot be an address or the file manager refuses or is missing.
inline constexpr int kRevealTimeoutMs = 10'000;
Result<void> reveal_file(const std::string& absolute_path);

// Main thread. Maximizes the window, if it exists.
void maximize_window(GtkWindowShell& shell, const std::string& label);

}  // namespace corvantel::platform
