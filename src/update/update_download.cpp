#include "update/update_download.hpp"

#include <algorithm>

#include "base/unicode_text.hpp"

#include "update/minisign.hpp"
#include "update/update_commands.hpp"

namespace corvantel::update {
namespace {

// The reason phrase is the server's text: held short, and made valid UTF-8, before it is logged.
constexpr std::size_t kShownReasonLength = 100;


Result<std::string> fetch_release(const UpdaterSettings& settings, const FoundUpdate& update, Updates& updates,
                                  const std::function<void()>& push) {
  std::uint64_t received = 0;
  platform::HttpRequest request;
  request.url = update.download_url;
  request.headers = {{"Accept", "application/octet-stream"},
                     {"User-Agent", "corvantel-desktop/" + settings.current_version}};
  request.limits = settings.download_limits;
  request.allow_loopback_http = settings.allow_loopback_http;
  request.on_chunk = [&](std::size_t chunk, std::optional<std::uint64_t> length) {
    received += chunk;
    if (record_progress(updates, progress_percent(received, length))) push();
  };
  auto response = platform::http_get(request);
  if (!response) return fail(response.error());
  if (response->status < 200 || response->status > 299) {
    return fail("Download request failed with status: " + std::to_string(response->status) + " " +
                shorten_text(lossy_utf8(response->reason), kShownReasonLength));
  }
  auto verified = verify_release(settings.pubkey, settings.require_signed_version, update.version, update.signature,
                                 response->body);
  if (!verified) return fail(verified.error());
  return std::move(response->body);
}

}  // namespace

std::uint8_t progress_percent(std::uint64_t received, std::optional<std::uint64_t> length) {
  if (!length || *length == 0) return 0;
  // received × 100 without overflow: compare first, then divide.
  if (received >= *length) return 100;
  const auto percent = static_cast<unsigned __int128>(received) * 100 / *length;
  return static_cast<std::uint8_t>(std::min<unsigned __int128>(percent, 100));
}

bool progress_push_due(std::uint8_t stored, std::uint8_t percent) {
  const unsigned threshold = std::min(static_cast<unsigned>(stored) + kProgressStep, 255u);
  return percent >= threshold;
}

bool record_progress(Updates& updates, std::uint8_t percent) {
  return updates.with_state([&](UpdateState& state) {
    if (!state.progress || !progress_push_due(state.progress->percent, percent)) return false;
    state.progress->percent = percent;
    return true;
  });
}

bool download_update(UpdateServices& services, FoundUpdate update) {
  Updates& updates = *services.updates;
  updates.with_state([&](UpdateState& state) { state.progress = UpdateProgress{update.version, update.current}; });
  push_update_status(services);

  auto contents = fetch_release(services.settings, update, updates, [&] { push_update_status(services); });
  const bool stored = contents.has_value();
  if (stored) {
    updates.with_state([&](UpdateState& state) {
      state.progress.reset();
      state.ready = ReadyUpdate{std::move(update), std::move(*contents)};
    });
  } else {
    log_update(services, "Could not download " + update.version + ": " + contents.error());
    updates.with_state([](UpdateState& state) { state.progress.reset(); });
  }
  push_update_status(services);
  return stored;
}

}  // namespace corvantel::update
