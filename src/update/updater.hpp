#pragma once
// What the update check, the download and the page commands work with: the updater's settings
// from the compiled configuration and the build, and the narrow services of the running program
// (the window shell for status pushes, the log folder, the install, the relaunch and the dialogs).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "context/config.hpp"
#include "platform/http_client.hpp"
#include "platform/message_dialog.hpp"
#include "platform/window_shell.hpp"
#include "update/updates.hpp"

namespace corvantel::update {

inline constexpr const char* kStableFeedPath = "/releases/latest.json";
inline constexpr const char* kBetaFeedPath = "/releases/beta/latest.json";
// The release server of this build. A build setting, not a run-time one: a release build asks
// only this address, over https.
const char* build_feed_base();

struct UpdaterSettings {
  std::string pubkey;  // base64 of a minisign public-key file
  bool require_signed_version = true;
  std::string current_version;
  std::string feed_base = build_feed_base();
  // Plain http to a loopback address: only for a feed base that is itself one (tests).
  bool allow_loopback_http = false;
  std::vector<std::string> platform_keys;
  platform::HttpLimits feed_limits{std::chrono::seconds(30), std::chrono::seconds(60), 1u << 20, 10};
  platform::HttpLimits download_limits{std::chrono::seconds(30), std::chrono::minutes(30), 512u << 20, 10};
};

// From the compiled configuration ("updater" plugin settings, version), this build's feed base
// and the running copy's platform keys.
UpdaterSettings updater_settings(const context::AppConfiguration& config,
                                 std::string feed_base = build_feed_base());

// The feed address of a channel: the base followed by the channel's fixed path.
std::string feed_url(const UpdaterSettings& settings, bool beta);

struct UpdateServices {
  Updates* updates = nullptr;
  UpdaterSettings settings;
  // Status pushes go to the webview "main" of this shell; nothing without one.
  platform::WindowShell* shell = nullptr;
  std::function<std::optional<std::filesystem::path>()> log_folder;
  std::function<std::optional<std::filesystem::path>()> config_json;
  // Installs a verified release over the running copy; the error is shown in the answer.
  std::function<Result<void>(const ReadyUpdate&)> install;
  // Drains, then shuts down the hosts (stop_all_hosts, shutdown_hosts); returns when both ended.
  std::function<void()> stop_hosts_for_relaunch;
  // Starts the installed program in place of this one; does not return.
  std::function<void()> relaunch;
  // Shows a native message dialog and returns at once; the answer arrives on the main thread.
  std::function<void(platform::MessageDialog, std::function<void(platform::MessageAnswer)>)> show_dialog;
};

// log_update_line with the services' log folder.
void log_update(UpdateServices& services, const std::string& text);

}  // namespace corvantel::update
