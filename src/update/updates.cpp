#include "update/updates.hpp"

#include <nlohmann/json.hpp>

namespace corvantel::update {

UpdateStatus build_update_status(const UpdateState& state) {
  if (state.ready && (!state.later || *state.later != state.ready->update.version)) {
    return {state.ready->update.version, state.ready->update.current, kPhaseReady, 100};
  }
  if (state.progress) {
    const auto& p = *state.progress;
    return {p.version, p.current, p.phase, p.percent};
  }
  return {};
}

Result<std::string> encode_update_status(const UpdateStatus& status) {
  // The versions come from a feed: text that is not UTF-8 cannot be written as a JSON string.
  try {
    nlohmann::ordered_json object;
    object["phase"] = status.phase;
    object["version"] = status.version;
    object["current"] = status.current;
    object["percent"] = status.percent;
    return object.dump();
  } catch (const nlohmann::json::exception& error) {
    return fail(error.what());
  }
}

}  // namespace corvantel::update
