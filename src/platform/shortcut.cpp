#include "platform/shortcut.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

namespace corvantel::platform {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string trimmed(std::string_view text) {
  auto begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

std::optional<std::uint8_t> modifier_named(const std::string& name) {
  static const std::array<std::pair<const char*, std::uint8_t>, 12> kModifiers = {{
      {"shift", kShift}, {"ctrl", kControl}, {"control", kControl}, {"commandorcontrol", kControl},
      {"cmdorctrl", kControl}, {"alt", kAlt}, {"option", kAlt}, {"super", kSuper}, {"meta", kSuper},
      {"cmd", kSuper}, {"command", kSuper}, {"win", kSuper},
  }};
  for (const auto& [n, bit] : kModifiers)
    if (name == n) return bit;
  return std::nullopt;
}

std::optional<std::string> keysym_named(const std::string& token) {
  const std::string name = lower(token);
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) return name;
  static const std::array<std::pair<const char*, const char*>, 30> kKeys = {{
      {"space", "space"}, {"enter", "Return"}, {"return", "Return"}, {"tab", "Tab"},
      {"escape", "Escape"}, {"esc", "Escape"}, {"backspace", "BackSpace"}, {"delete", "Delete"},
      {"insert", "Insert"}, {"home", "Home"}, {"end", "End"}, {"pageup", "Prior"},
      {"pagedown", "Next"}, {"up", "Up"}, {"down", "Down"}, {"left", "Left"},
      {"right", "Right"}, {"plus", "plus"}, {"minus", "minus"}, {"-", "minus"},
      {"=", "equal"}, {",", "comma"}, {".", "period"}, {"/", "slash"},
      {";", "semicolon"}, {"'", "apostrophe"}, {"[", "bracketleft"}, {"]", "bracketright"},
      {"\\", "backslash"}, {"`", "grave"},
  }};
  for (const auto& [n, sym] : kKeys)
    if (name == n) return std::string(sym);
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    int number = 0;
    for (char c : name.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      number = number * 10 + (c - '0');
    }
    if (number >= 1 && number <= 24) return "F" + std::to_string(number);
  }
  return std::nullopt;
}

}  // namespace

Result<Shortcut> parse_shortcut(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  for (;;) {
    auto plus = text.find('+', start);
    tokens.push_back(trimmed(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  // "Ctrl++" names the plus key: a trailing empty pair of tokens stands for "+".
  if (tokens.size() >= 3 && tokens.back().empty() && tokens[tokens.size() - 2].empty()) {
    tokens.pop_back();
    tokens.back() = "plus";
  }
  Shortcut shortcut;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    auto bit = modifier_named(lower(tokens[i]));
    if (!bit) return fail("unknown modifier \"" + tokens[i] + "\"");
    shortcut.modifiers |= *bit;
  }
  const std::string& key = tokens.back();
  if (key.empty()) return fail("no key after the modifiers");
  if (modifier_named(lower(key))) return fail("a shortcut needs a key besides its modifiers");
  auto sym = keysym_named(key);
  if (!sym) return fail("unknown key \"" + key + "\"");
  shortcut.keysym = *sym;
  return shortcut;
}

}  // namespace corvantel::platform
