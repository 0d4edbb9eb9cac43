#include "context/config.hpp"

#include <algorithm>
#include <cstdint>

#include "base/unicode_text.hpp"

// The build settings that reach only this file (see CMakeLists.txt).
#ifndef CORVANTEL_UPDATER_PUBKEY
#define CORVANTEL_UPDATER_PUBKEY ""
#endif

namespace corvantel::context {
namespace {

constexpr std::string_view kProductName = "Corvantel";
// The project's version in CMakeLists.txt: the package, the update check and the dialogs all say it.
constexpr std::string_view kVersion = CORVANTEL_VERSION;
constexpr std::string_view kIdentifier = "ai.tessmor.corvantel";
constexpr std::string_view kDeepLinkScheme = "corvantel";

// Length of the well-formed UTF-8 sequence at `text[at]` with its code point, or 0 when it is not one.
std::size_t decode_at(std::string_view text, std::size_t at, char32_t& out) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  out = c;
  return length;
}

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
  char32_t c = 0;
  while (!text.empty()) {
    std::size_t n = decode_at(text, 0, c);
    if (n == 0 || !is_white_space(c)) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    // Step back over continuation bytes to the start of the last sequence.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t n = decode_at(text, start, c);
    if (n == 0 || start + n != text.size() || !is_white_space(c)) break;
    text.remove_suffix(n);
  }
  return text;
}

bool AppSettings::may_change_directive(std::string_view directive) const {
  return std::ranges::find(csp_directives_kept_as_written, directive) == csp_directives_kept_as_written.end();
}

std::string_view build_updater_pubkey() { return CORVANTEL_UPDATER_PUBKEY; }

AppConfiguration build_app_configuration(std::string_view updater_pubkey) {
  AppConfiguration config;
  config.identity.product_name = std::string(kProductName);
  config.identity.version = std::string(kVersion);
  config.identity.identifier = std::string(kIdentifier);

  config.app.content_security_policy = std::string(kContentSecurityPolicy);

  config.build.page_folder = "../web";

  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};
  config.bundle.rpm_release = "1";
  config.bundle.macos_minimum = "10.13";
  config.bundle.macos_disk_image = {660, 400, 180, 170, 480, 170};
  config.bundle.ios_minimum = "15.0";
  config.bundle.android_min_sdk = 24;

  config.plugins.emplace(kDeepLinkPlugin, nlohmann::json{{"desktop", {{"schemes", nlohmann::json::array({kDeepLinkScheme})}}}});
  config.plugins.emplace(kUpdaterPlugin,
                         nlohmann::json{{"pubkey", std::string(updater_pubkey)}, {"requireSignedVersion", true}});
  return config;
}

bool has_updater_pubkey(const AppConfiguration& config) {
  auto updater = config.plugins.find(kUpdaterPlugin);
  if (updater == config.plugins.end() || !updater->second.is_object()) return false;
  auto key = updater->second.find("pubkey");
  if (key == updater->second.end() || !key->is_string()) return false;
  return !trim_unicode_white_space(key->get_ref<const std::string&>()).empty();
}

std::vector<std::string> deep_link_schemes(const AppConfiguration& config) {
  std::vector<std::string> schemes;
  auto plugin = config.plugins.find(kDeepLinkPlugin);
  if (plugin == config.plugins.end()) return schemes;
  const auto& settings = plugin->second;
  if (!settings.is_object() || !settings.contains("desktop") || !settings["desktop"].is_object()) return schemes;
  const auto& desktop = settings["desktop"];
  if (!desktop.contains("schemes") || !desktop["schemes"].is_array()) return schemes;
  const auto& list = desktop["schemes"];
  for (const auto& scheme : list)
    if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
  return schemes;
}

}  // namespace corvantel::context
