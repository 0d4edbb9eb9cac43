#pragma once
// The page texts of a media scope: the media rail script with its eight icons, both compiled in,
// and the two scripts the media commands evaluate in a feed's pages.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvantel::browser {

// The media rail script: defines corvantelMedia, corvantelMediaSites and corvantelMediaAccount.
// Ends with a line feed.
std::string_view media_rail_script();

// The player's icons: one SVG text per name (chat, close, heart, heartFill, music, pause, play,
// volume), each path's drawing in a `d` attribute that the player copies out.
const nlohmann::json& media_icons();

// What the rail wants of the feed's pages now, as the page gave it.
struct MediaRailCall {
  bool playing = false;
  bool focus = false;
  bool held = false;
  std::optional<nlohmann::json> words;  // sent only when it is a JSON object
};

// The compact JSON of the call: keys in byte order (focus, held, icons, playing, words).
std::string rail_call_json(const MediaRailCall& call);
// The script, then ";corvantelMedia(" + the call's JSON + ")".
std::string rail_call_text(const MediaRailCall& call);

// One of the ten keys the player knows, compared byte for byte.
bool is_player_key(std::string_view key);
// Hands a keydown of `key` to the page's key handler when the page has one; nothing otherwise.
std::string key_call_text(std::string_view key);

}  // namespace corvantel::browser
