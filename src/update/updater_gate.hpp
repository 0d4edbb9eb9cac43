#pragma once
// Whether the program was configured with an updater key. Without one the updater is never
// added, and the policy's "checkForUpdates" is not consulted.

#include "context/app_context.hpp"
#include "core/json_reader.hpp"

namespace corvantel::update {

// The updater settings are an object whose "pubkey" is a string that is not blank.
bool updater_settings_have_pubkey(const json::Value& updater_settings);

bool has_updater_pubkey(const context::AppContext& context);

}  // namespace corvantel::update
