#pragma once
// The menu's install: the answer to "Update Available", and the install that "Install and
// Relaunch" starts (download again, verify, install, stop the hosts, relaunch), with an "Update
// Failed" dialog for whatever goes wrong. The page's install is update_apply; both take the ready
// update out of the same state, so only one of them installs it.

#include "platform/message_dialog.hpp"
#include "update/updater.hpp"

namespace corvantel::update {

inline constexpr const char* kUpdateFailedTitle = "Update Failed";
inline constexpr const char* kCouldNotDownloadRelease =
    "Could not download Corvantel {version}. Try again from Check for Updates\u2026.";

inline constexpr const char* kRelaunchFailedTitle = "Relaunch Failed";
inline constexpr const char* kCouldNotRelaunch =
    "The update is installed, but Corvantel could not start the new version: {error}. Corvantel closes now; start "
    "it again from {program}.";

// Hands the dialog to the dialog service. A program without one was started wrongly: it stops.
void show_update_dialog(UpdateServices& services, platform::MessageDialog dialog,
                        std::function<void(platform::MessageAnswer)> answered = nullptr);

// "Update Failed" of the error kind with the dialog service's single OK button.
platform::MessageDialog update_failed_dialog(std::string message);

// "Relaunch Failed" of the error kind with the single OK button, for an installed `program` that
// could not be started in this one's place (`error` is the system's reason). Modal: the windows
// behind it belong to hosts that are already stopped, and the program ends once it is answered.
platform::MessageDialog relaunch_failed_dialog(const std::string& program, const std::string& error);

// The answer handler of "Update Available": "Install and Relaunch" starts run_update_install on a
// thread of its own; "Later" or a closed dialog does nothing and keeps nothing. Returns at once.
void update_prompt_thread(platform::MessageAnswer answer, UpdateServices& services, FoundUpdate update);

// Blocking (network I/O, the install, the host shutdown): run it on a worker thread. Downloads the
// release even when the same version is ready, then installs the ready update it takes; every
// failure ends with one "Update Failed" dialog, and the relaunch ends the process.
void run_update_install(UpdateServices& services, FoundUpdate update);

}  // namespace corvantel::update
