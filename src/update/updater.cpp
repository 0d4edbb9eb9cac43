#include "update/updater.hpp"

#include "update/release_feed.hpp"
#include "update/update_log.hpp"

// The build settings that reach only this file (see CMakeLists.txt).
#ifndef CORVANTEL_UPDATE_FEED_BASE
#define CORVANTEL_UPDATE_FEED_BASE "https://corvantel.ai"
#endif

namespace corvantel::update {

const char* build_feed_base() { return CORVANTEL_UPDATE_FEED_BASE; }

UpdaterSettings updater_settings(const context::AppConfiguration& config, std::string feed_base) {
  UpdaterSettings settings;
  if (auto updater = config.plugins.find(context::kUpdaterPlugin);
      updater != config.plugins.end() && updater->second.is_object()) {
    const auto& entry = updater->second;
    if (auto key = entry.find("pubkey"); key != entry.end() && key->is_string()) settings.pubkey = key->get<std::string>();
    if (auto signed_version = entry.find("requireSignedVersion");
        signed_version != entry.end() && signed_version->is_boolean()) {
      settings.require_signed_version = signed_version->get<bool>();
    }
  }
  settings.current_version = config.identity.version.value_or("");
  settings.allow_loopback_http = feed_base.starts_with("http://");
  settings.feed_base = std::move(feed_base);
  settings.platform_keys = platform_keys(processor_name(), running_package_kind());
  return settings;
}

std::string feed_url(const UpdaterSettings& settings, bool beta) {
  std::string base = settings.feed_base;
  while (base.ends_with('/')) base.pop_back();
  return base + (beta ? kBetaFeedPath : kStableFeedPath);
}

void log_update(UpdateServices& services, const std::string& text) {
  log_update_line(*services.updates, text, services.log_folder ? services.log_folder() : std::nullopt);
}

}  // namespace corvantel::update
