#pragma once
// Native message dialogs that nothing waits for.

#include <string>

namespace corvantel::platform {

inline constexpr const char* kApplicationName = "Corvantel";

// Any thread. Shows an error message titled with the application's name and one OK button, and
// returns at once; the dialog closes itself on any answer.
void show_error_message(const std::string& message);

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
