#include "browser/media_rail.hpp"

#include <algorithm>
#include <array>

#include "corvantel_media_rail.hpp"

namespace corvantel::browser {
namespace {

std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string_view media_rail_script() { return generated::kMediaRailScript; }

const nlohmann::json& media_icons() {
  static const nlohmann::json icons = [] {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [name, svg] : generated::kMediaIcons) out[std::string(name)] = std::string(svg);
    return out;
  }();
  return icons;
}

std::string rail_call_json(const MediaRailCall& call) {
  // nlohmann::json keeps object members in byte order of their keys, as the page expects.
  nlohmann::json value = {
      {"focus", call.focus},
      {"held", call.held},
      {"icons", media_icons()},
      {"playing", call.playing},
      {"words", call.words && call.words->is_object() ? *call.words : nlohmann::json(nullptr)},
  };
  return compact(value);
}

std::string rail_call_text(const MediaRailCall& call) {
  std::string text(media_rail_script());
  text += ";corvantelMedia(";
  text += rail_call_json(call);
  text += ")";
  return text;
}

bool is_player_key(std::string_view key) {
  static constexpr std::array<std::string_view, 10> kKeys = {
      " ", "k", "l", "c", "m", "ArrowUp", "PageUp", "Escape", "PageDown", "ArrowDown"};
  return std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
}

std::string key_call_text(std::string_view key) {
  return "window.__corvantelMediaInput?.({type:'keydown',key:" + compact(nlohmann::json(std::string(key))) +
         ",preventDefault(){}})";
}

}  // namespace corvantel::browser
