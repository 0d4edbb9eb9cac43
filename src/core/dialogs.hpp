#pragma once
// Folder opening through the picker, and the two confirmations raised before the shell acts on
// what a link or a page asked for: "Open this folder?" and "Open in another app?". At most one
// link dialog is shown at a time (the link-dialog flag): one of these two, or the error a folder
// link gets when its folder cannot be opened.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace corvantel::core {

// Raises the flag; true when it was down (the caller may show its dialog), false when a link
// dialog is already up or about to be (the caller drops its request).
bool raise_link_dialog_flag();
void clear_link_dialog_flag();
bool link_dialog_flag_raised();

// Cut to 300 characters (Unicode scalar values) plus "…" when longer.
std::string shorten_for_dialog(const std::string& text);

// A folder path as every dialog shows it: as text (a byte that is not UTF-8 becomes U+FFFD), each
// control character as a visible sign (a NUL would end the label, a line break would move what
// follows it), and cut as shorten_for_dialog cuts. A path from a link can be any length and hold
// any byte; the dialog must stay one the screen can show and say what the path is.
std::string folder_for_dialog(std::string_view folder);

struct ConfirmPrompt {
  std::string label;  // the window the dialog is attached to
  std::string title;
  std::string body;
  std::string target;  // the folder or the address, whole, acted on when "Open" is chosen
};

// "Open this folder?" for a folder link; "Open in another app?" for an address of another scheme.
// Texts are translated and filled in the current UI language.
ConfirmPrompt open_folder_prompt(const std::string& folder);
ConfirmPrompt open_elsewhere_prompt(const std::string& label, const std::string& address);

struct DialogServices {
  // Main thread: shows a modal question dialog over the window `prompt.label` with "Cancel"
  // (default) and "Open", and calls `answer(open)` exactly once. False when there is no such
  // window or the dialog cannot be made.
  std::function<bool(const ConfirmPrompt& prompt, const std::string& cancel, const std::string& open,
                     std::function<void(bool open)> answer)>
      show_confirm;
  std::function<void(const std::string& folder)> open_folder_path;
  std::function<Result<void>(const std::string& address)> open_external_link;
  // Main thread: shows the native folder picker and later calls `picked` (any thread).
  std::function<void(std::function<void(std::optional<std::string> folder)> picked)> show_folder_picker;
  std::function<void(std::function<void()>)> post_to_main;
  std::function<bool()> any_window_open;
  std::function<void()> open_main_window;
};

// Main-thread tasks: the flag was raised by the caller and is cleared on any answer, or at once
// when no dialog can be shown.
void show_open_folder_prompt(ConfirmPrompt prompt, DialogServices& services);
void show_open_elsewhere_prompt(ConfirmPrompt prompt, DialogServices& services);

// Every way of opening a folder ends here: `open_folder_thread` (desktop integration) gets the
// folder on a new detached thread, and this returns at once. A thread that cannot be started
// ends the program.
void open_folder_path(const std::string& folder, std::function<void(std::string folder)> open_folder_thread);

// Posts the folder picker to the main thread; returns at once.
void choose_folder_dialog(DialogServices& services);
// The picker's answer: a folder is opened; a cancel opens the main window only when none is open.
void on_folder_picked(std::optional<std::string> folder, DialogServices& services);

}  // namespace corvantel::core
