#pragma once
// Native message dialogs that nothing waits for.

#include <string>

namespace corvantel::platform {

inline constexpr const char* kApplicationName = "Corvantel";

// Any thread. Shows an error message titled with the application's name and one OK button, and
// returns at once; the dialog closes itself on any answer.
void show_error_message(const std::string& message);

}  // namespace corvantel::platform
