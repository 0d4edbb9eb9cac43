#include "update/update_check.hpp"

#include "update/channel.hpp"
#include "update/release_feed.hpp"

namespace corvantel::update {
namespace {

CheckResult ask_feed(const UpdaterSettings& settings, const std::string& url) {
  platform::HttpRequest request;
  request.url = url;
  request.headers = {{"Accept", "application/json"}, {"User-Agent", "corvantel-desktop/" + settings.current_version}};
  request.limits = settings.feed_limits;
  request.allow_loopback_http = settings.allow_loopback_http;
  auto response = platform::http_get(request);
  if (!response) return CheckError{response.error()};
  auto feed = read_release_feed(response->status, response->body, settings.current_version, settings.platform_keys);
  if (!feed) return CheckError{feed.error()};
  if (!*feed) return UpToDate{};
  return std::move(**feed);
}

}  // namespace

CheckResult check_update(UpdateServices& services) {
  const bool beta = read_beta_channel(services.config_json ? services.config_json() : std::nullopt);
  const std::string url = feed_url(services.settings, beta);
  CheckResult result = ask_feed(services.settings, url);
  const std::string& running = services.settings.current_version;
  if (const auto* error = std::get_if<CheckError>(&result)) {
    log_update(services, "Could not look for an update at " + url + ": " + error->text);
  } else if (const auto* found = std::get_if<FoundUpdate>(&result)) {
    log_update(services, "Found " + found->version + " (this is " + running + ") at " + url);
  } else {
    log_update(services, "Up to date: " + running + " is the newest at " + url);
  }
  return result;
}

}  // namespace corvantel::update
