#include "update/updater_gate.hpp"

#include <string_view>

namespace corvantel::update {
namespace {

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos;
}

}  // namespace

bool updater_settings_have_pubkey(const json::Value& updater_settings) {
  if (updater_settings.kind != json::Kind::Object) return false;
  const json::Value* key = updater_settings.member("pubkey");
  return key != nullptr && key->kind == json::Kind::String && !is_blank(key->text);
}

bool has_updater_pubkey(const context::AppContext&) {
  // The updater settings are compiled in; the packager's key arrives through the build.
  json::Value settings;
  settings.kind = json::Kind::Object;
  settings.members.emplace_back("pubkey", json::Value::from_string(CORVANTEL_UPDATER_PUBKEY));
  return updater_settings_have_pubkey(settings);
}

}  // namespace corvantel::update
