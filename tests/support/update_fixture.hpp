#pragma once
// Self-update against a loopback release server: the update state, a throwaway signing key, a
// recording window shell with a "main" window, and a temporary log folder and config.json.

#include <filesystem>
#include <string>
#include <vector>

#include "support/loopback_http_server.hpp"
#include "support/minisign_keys.hpp"
#include "support/recording_window_shell.hpp"
#include "support/temp_home.hpp"
#include "update/updater.hpp"

namespace corvantel::test {

// Where the stable channel's feed lies on the release server.
inline constexpr const char* kStableFeedPath = "/releases/latest.json";

struct UpdateFixture {
  TempHome home;
  LoopbackHttpServer server;
  MinisignKeys keys;
  RecordingWindowShell shell;
  update::Updates updates;
  update::UpdateServices services;

  UpdateFixture();

  std::filesystem::path log_file() const { return home.root() / "logs/updates.log"; }
  std::filesystem::path config_json() const { return home.root() / "config/corvantel/config.json"; }
  // The lines of updates.log without their timestamps.
  std::vector<std::string> log_lines() const;
  // The "corvantel:update" details pushed to "main", in order.
  std::vector<std::string> pushes() const;

  // Serves `contents` at `path` and returns a found update for it, signed by `keys`.
  update::FoundUpdate serve_release(const std::string& version, const std::string& contents,
                                    const std::string& path = "/download/release.deb");
  // Serves `contents` as release `version` at "/download/<version>.deb" and a stable feed that
  // offers it; returns the release's path.
  std::string offer_release(const std::string& version, const std::string& contents);
  // How many requests the server has had for `path`.
  std::size_t requests_for(const std::string& path) const;
};

}  // namespace corvantel::test
