#pragma once
// Native message dialogs that nothing waits for.

#include <functional>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace corvantel::platform {

inline constexpr const char* kApplicationName = "Corvantel";

// Any thread. Shows an error message titled with the application's name and one OK button, and
// returns at once; the dialog closes itself on any answer.
void show_error_message(const std::string& message);
// The same; `closed` runs once on the main thread when the dialog goes, however it was answered
// or closed (not at all when the main loop is already gone).
void show_error_message_then(const std::string& message, std::function<void()> closed);

enum class MessageKind { Information, Error };

struct MessageDialog {
  std::string title;  // the window title
  std::string text;   // the message
  MessageKind kind = MessageKind::Information;
  // Both empty: the dialog's own single OK button. Both set: a cancel button and an OK button
  // with these labels, OK the default.
  std::string ok_label;
  std::string cancel_label;
  // Takes the input from the program's other windows while it is shown.
  bool modal = false;
  // Empty: a dialog of its own. Set: asked on the main thread as the dialog is built for the
  // window to keep the dialog over (see GtkWindowShell::shown_window_widget); when it names none,
  // the dialog is kept above every window instead, so it never opens unseen behind one.
  std::function<GtkWidget*()> parent = nullptr;
};

// Ok only for the OK button; the cancel button, closing the window and a dialog that goes with
// the program are Cancel.
enum class MessageAnswer { Ok, Cancel };

// Any thread. Shows the dialog from the main thread (over the window `parent` names, if any) and
// returns at once.
// `answered` (may be empty) runs once on the main thread with the answer; it must not block.
// Nothing is shown and nothing is called when the main loop is already gone.
void show_message_dialog(MessageDialog dialog, std::function<void(MessageAnswer)> answered);

// Main thread. Lets the texts of a GTK message dialog (a GtkMessageDialog*) break inside a word
// that is wider than a line. GTK 3 breaks them only between words, so one long word (a folder
// path of 300 characters) makes the dialog as wide as the word, wider than the screen, with its
// buttons off it.
void break_long_words_in_message(void* message_dialog);

// Main thread. The open dialog of show_message_dialog titled `title`, for tests; or null.
void* message_dialog_widget_for_tests(const std::string& title);

struct ThreeWayQuestion {
  std::string title;  // main text and window title
  std::string text;   // secondary text
  std::string yes;    // the buttons, in this order
  std::string no;
  std::string cancel;
};

enum class ThreeWayAnswer { Yes, No, Cancel };

// Any thread but the main one. Shows a message dialog without a parent window and blocks the
// calling thread until it is answered; closing the dialog answers Cancel, and so does a main
// loop that is already gone. Texts are shown as data, never as markup.
ThreeWayAnswer ask_three_way(const ThreeWayQuestion& question);

// Main thread. The open three-way dialog titled `title`, for tests; or null.
void* three_way_dialog_widget_for_tests(const std::string& title);

}  // namespace corvantel::platform
