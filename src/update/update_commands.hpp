#pragma once
// The update status pushed to the app page, and its three commands. The caller check
// (check_page_origin) has already passed when a body here runs.

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "update/updater.hpp"

namespace corvantel::update {

inline constexpr const char* kUpdateEvent = "corvantel:update";
inline constexpr const char* kNoUpdateReady = "No update is ready";
inline constexpr const char* kCouldNotInstall = "Could not install the update: {error}";

// Sends the whole status to the webview "main" as "corvantel:update"; nothing without it. One
// push at a time, so the last one the page gets shows the status as it is now.
void push_update_status(UpdateServices& services);

// The status object.
Result<nlohmann::ordered_json> update_state(UpdateServices& services);

// Puts the ready version off (or forgets an earlier choice when nothing is ready), pushes, null.
Result<nlohmann::ordered_json> update_later(UpdateServices& services);

// Takes the ready update, verifies it again and installs it; then drains and shuts down the hosts
// and relaunches (never returns). On a failure the update is put back and pushed, and the answer
// is the translated error. Blocks for the verification, the install and the host shutdown: run
// it on a worker, never on the GTK main thread.
Result<nlohmann::ordered_json> update_apply(UpdateServices& services);

// stop_hosts_for_relaunch, then the relaunch.
void stop_hosts_and_relaunch(UpdateServices& services);

// Takes the ready update out of the state; the install that gets it is the only one that runs.
std::optional<ReadyUpdate> take_ready_update(Updates& updates);

// Verifies a taken update again, installs it, then stops the hosts and relaunches (does not return
// when the relaunch is wired in). On a failure the update is put back as ready and the status
// pushed, the hosts keep running, and the error is the verifier's or the installer's own text.
Result<void> install_taken_update(UpdateServices& services, ReadyUpdate ready);

}  // namespace corvantel::update
