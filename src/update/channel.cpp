#include "update/channel.hpp"

#include <cstdlib>
#include <string>

#include "base/file_io.hpp"
#include "base/unicode_text.hpp"
#include "core/settings.hpp"

namespace corvantel::update {
namespace {

constexpr std::string_view kChannelPointer = "/updates/channel";
constexpr std::string_view kBetaChannel = "beta";
// config.json holds a few settings; anything near this size is not one.
constexpr std::size_t kConfigJsonLimitBytes = 1u << 20;

std::string unescape_token(std::string_view token) {
  std::string out;
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '~' && i + 1 < token.size() && (token[i + 1] == '0' || token[i + 1] == '1')) {
      out.push_back(token[i + 1] == '0' ? '~' : '/');
      ++i;
    } else {
      out.push_back(token[i]);
    }
  }
  return out;
}

std::optional<std::size_t> array_index(const std::string& token) {
  if (token.empty() || token.size() > 19) return std::nullopt;
  if (token.size() > 1 && token[0] == '0') return std::nullopt;
  std::size_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return value;
}

}  // namespace

std::optional<std::filesystem::path> locate_config_json() {
  std::filesystem::path base;
  // Blank means Unicode white space only, bytes that are not UTF-8 counting as characters.
  if (const char* value = std::getenv("XDG_CONFIG_HOME"); value != nullptr && !is_blank(lossy_utf8(value))) {
    base = value;
  } else if (auto home = home_folder()) {
    base = *home / ".config";
  } else {
    return std::nullopt;
  }
  return base / "corvantel" / "config.json";
}

const nlohmann::json* resolve_json_pointer(const nlohmann::json& document, std::string_view pointer) {
  const nlohmann::json* at = &document;
  if (pointer.empty()) return at;
  if (pointer.front() != '/') return nullptr;
  pointer.remove_prefix(1);
  while (true) {
    const auto slash = pointer.find('/');
    const std::string token = unescape_token(pointer.substr(0, slash));
    if (at->is_object()) {
      auto it = at->find(token);
      if (it == at->end()) return nullptr;
      at = &*it;
    } else if (at->is_array()) {
      auto index = array_index(token);
      if (!index || *index >= at->size()) return nullptr;
      at = &(*at)[*index];
    } else {
      return nullptr;
    }
    if (slash == std::string_view::npos) return at;
    pointer.remove_prefix(slash + 1);
  }
}

bool read_beta_channel(const std::optional<std::filesystem::path>& config_json) {
  if (!config_json) return false;
  auto bytes = read_whole_file(*config_json, kConfigJsonLimitBytes);
  if (!bytes) return false;
  // A document that does not parse counts as null, which names nothing.
  const nlohmann::json document = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
  const nlohmann::json* channel = resolve_json_pointer(document, kChannelPointer);
  return channel != nullptr && channel->is_string() && channel->get_ref<const std::string&>() == kBetaChannel;
}

}  // namespace corvantel::update
