#include "platform/window_state.hpp"

#include <nlohmann/json.hpp>

#include "base/file_io.hpp"

namespace corvantel::platform {
namespace {

constexpr int kLargestSensibleSide = 100000;

std::optional<int> int_member(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  auto value = it->get<long long>();
  if (value < -kLargestSensibleSide || value > kLargestSensibleSide) return std::nullopt;
  return static_cast<int>(value);
}

bool bool_member(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

bool is_window_state_excluded(const std::string& label) { return label == "quick"; }

WindowStates parse_window_states(const std::string& text) {
  WindowStates states;
  auto document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_object()) return states;
  for (const auto& [label, entry] : document.items()) {
    if (!entry.is_object() || is_window_state_excluded(label)) continue;
    auto width = int_member(entry, "width");
    auto height = int_member(entry, "height");
    if (!width || !height || *width <= 0 || *height <= 0) continue;
    WindowGeometry geometry;
    geometry.width = *width;
    geometry.height = *height;
    geometry.x = int_member(entry, "x");
    geometry.y = int_member(entry, "y");
    if (!geometry.x || !geometry.y) geometry.x = geometry.y = std::nullopt;
    geometry.maximized = bool_member(entry, "maximized");
    geometry.fullscreen = bool_member(entry, "fullscreen");
    states[label] = geometry;
  }
  return states;
}

std::string serialize_window_states(const WindowStates& states) {
  nlohmann::json document = nlohmann::json::object();
  for (const auto& [label, g] : states) {
    if (is_window_state_excluded(label)) continue;
    nlohmann::json entry = {{"width", g.width}, {"height", g.height}, {"maximized", g.maximized},
                            {"fullscreen", g.fullscreen}};
    if (g.x && g.y) {
      entry["x"] = *g.x;
      entry["y"] = *g.y;
    }
    document[label] = entry;
  }
  return document.dump(2) + "\n";
}

std::optional<WindowStates> load_window_states(const std::filesystem::path& file) {
  auto text = read_file_if_present(file);
  if (!text) return std::nullopt;
  return *text ? parse_window_states(**text) : WindowStates{};
}

bool save_window_states(const std::filesystem::path& file, const WindowStates& states) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  return !error && replace_file(file, serialize_window_states(states)).has_value();
}

}  // namespace corvantel::platform
