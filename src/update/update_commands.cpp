#include "update/update_commands.hpp"

#include "core/command_services.hpp"
#include "core/language.hpp"
#include "core/page_events.hpp"
#include "update/minisign.hpp"

namespace corvantel::update {
namespace {

constexpr const char* kMainLabel = "main";

UpdateStatus current_status(Updates& updates) {
  return updates.with_state([](const UpdateState& state) { return build_update_status(state); });
}

Result<void> verify_and_install(UpdateServices& services, const ReadyUpdate& ready) {
  const auto& settings = services.settings;
  auto verified = verify_release(settings.pubkey, settings.require_signed_version, ready.update.version,
                                 ready.update.signature, ready.contents);
  if (!verified) return verified;
  if (!services.install) return fail(core::kNotAvailable);
  return services.install(ready);
}

}  // namespace

void push_update_status(UpdateServices& services) {
  services.updates->one_push_at_a_time([&] {
    const UpdateStatus status = current_status(*services.updates);
    if (services.shell == nullptr || !services.shell->has_window(kMainLabel)) return;
    auto json = encode_update_status(status);
    if (!json) return;
    core::send_page_event(*services.shell, kMainLabel, kUpdateEvent, *json);
  });
}

Result<nlohmann::ordered_json> update_state(UpdateServices& services) {
  auto json = encode_update_status(current_status(*services.updates));
  if (!json) return fail(json.error());
  return nlohmann::ordered_json::parse(*json);
}

Result<nlohmann::ordered_json> update_later(UpdateServices& services) {
  services.updates->with_state([](UpdateState& state) {
    state.later = state.ready ? std::optional<std::string>(state.ready->update.version) : std::nullopt;
  });
  push_update_status(services);
  return nlohmann::ordered_json(nullptr);
}

Result<nlohmann::ordered_json> update_apply(UpdateServices& services) {
  std::optional<ReadyUpdate> ready = take_ready_update(*services.updates);
  if (!ready) return fail(translate(kNoUpdateReady));
  if (auto installed = install_taken_update(services, std::move(*ready)); !installed) {
    return fail(translate_and_fill(kCouldNotInstall, {{"error", installed.error()}}));
  }
  return fail(core::kNotAvailable);  // reached only when no relaunch is wired in
}

std::optional<ReadyUpdate> take_ready_update(Updates& updates) {
  return updates.with_state([](UpdateState& state) { return std::exchange(state.ready, std::nullopt); });
}

Result<void> install_taken_update(UpdateServices& services, ReadyUpdate ready) {
  auto installed = verify_and_install(services, ready);
  if (installed) {
    stop_hosts_and_relaunch(services);
    return {};
  }
  services.updates->with_state([&](UpdateState& state) { state.ready = std::move(ready); });
  push_update_status(services);
  return installed;
}

void stop_hosts_and_relaunch(UpdateServices& services) {
  if (services.stop_hosts_for_relaunch) services.stop_hosts_for_relaunch();
  if (services.relaunch) services.relaunch();
}

}  // namespace corvantel::update

