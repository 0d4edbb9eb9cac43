#pragma once
// The release channel: the user's config.json ("corvantel/config.json" in the config folder)
// chooses the beta feed with "/updates/channel" set to the string "beta"; everything else, a
// missing or broken file included, means the stable feed. The file is only read, never written,
// and read afresh for every check.

#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvantel::update {

// $XDG_CONFIG_HOME when it is not blank (taken as it is, even relative), else ~/.config; then
// "corvantel/config.json". None without either. Creates nothing.
std::optional<std::filesystem::path> locate_config_json();

// True only when the file is one JSON document whose "/updates/channel" is the string "beta".
bool read_beta_channel(const std::optional<std::filesystem::path>& config_json);

// The value an RFC 6901 pointer names, or none ("~1" is "/", "~0" is "~"; array indices are
// decimal without sign or leading zero, below the length).
const nlohmann::json* resolve_json_pointer(const nlohmann::json& document, std::string_view pointer);

}  // namespace corvantel::update
