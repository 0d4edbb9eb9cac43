#pragma once
// "Check for Updates…" in the menu: one check of the user's channel, answered with one native
// dialog: up to date, the check failed, or a newer release that may be installed at once. Each
// click runs its own check, whatever else is under way.

#include <string>

#include "platform/message_dialog.hpp"
#include "update/update_check.hpp"
#include "update/updater.hpp"

namespace corvantel::update {

inline constexpr const char* kCheckFailedTitle = "Check for Updates";
inline constexpr const char* kCheckFailedMessage = "Could not check for updates: {error}";
inline constexpr const char* kUpToDateTitle = "No Update Available";
inline constexpr const char* kUpToDateMessage = "Corvantel {version} is the latest version.";
inline constexpr const char* kFoundTitle = "Update Available";
inline constexpr const char* kFoundMessage =
    "Corvantel {version} is available (you have {current}). Install it and relaunch? The open folders reopen after "
    "the relaunch, and running requests stop for a moment and go on from where they were.";
inline constexpr const char* kInstallAndRelaunch = "Install and Relaunch";
inline constexpr const char* kLater = "Later";

// The dialog that answers a check, in the UI language current now; the placeholders are filled
// after the lookup, so a translation may place them anywhere. `running` is this program's version.
platform::MessageDialog menu_check_dialog(const CheckResult& result, const std::string& running);

// Main thread: starts run_menu_update_check on a thread of its own and returns at once.
void start_update_check(UpdateServices& services);

// Blocking (network I/O): the check, then its dialog handed to the dialog service without waiting
// for the answer; a found release's answer goes to update_prompt_thread.
void run_menu_update_check(UpdateServices& services);

}  // namespace corvantel::update
