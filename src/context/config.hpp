#pragma once
// The application configuration: every value is compiled in, no configuration file is read at run
// time. Built once by the context builder and read-only afterwards, so any thread may read it.

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantel::context {

// The policy of every page on the shell's own scheme. Inline scripts are admitted only by the
// hashes, inline styles only by the nonces that serving adds per load.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src ipc: http://ipc.localhost; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

inline constexpr std::string_view kDeepLinkPlugin = "deep-link";
inline constexpr std::string_view kUpdaterPlugin = "updater";

struct AppIdentity {
  std::optional<std::string> product_name;
  std::optional<std::string> version;  // a semantic version; parsed into the package record
  std::string identifier;              // names the application's configuration folder
};

// How pages talk to the shell: straight to the bridge, with no isolating frame in between.
enum class PagePattern { Direct };

struct AppSettings {
  std::vector<std::string> windows;  // declared windows: none, the shell makes every window itself
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  bool freeze_prototype = false;
  // Directives serving must leave as written; empty, so hashes and nonces may go into any of them.
  std::vector<std::string> csp_directives_kept_as_written;
  bool asset_protocol_enabled = false;
  std::vector<std::string> asset_protocol_paths;
  PagePattern pattern = PagePattern::Direct;
  std::vector<std::string> capabilities;
  std::map<std::string, std::string> asset_headers;
  bool declares_tray_icon = false;
  bool overrides_standard_folders = false;
  bool with_global_page_api = true;
  bool gtk_application_id_from_identifier = false;
  bool macos_private_api = true;

  // Whether serving may add hashes and nonces to `directive`.
  bool may_change_directive(std::string_view directive) const;
};

struct BuildSettings {
  std::string page_folder;  // relative to the configuration's folder
};

struct MacDiskImage {
  int width = 0, height = 0;
  int app_x = 0, app_y = 0;
  int applications_link_x = 0, applications_link_y = 0;
};

struct BundleSettings {
  std::vector<std::string> icons;
  std::string rpm_release;
  std::string macos_minimum;
  MacDiskImage macos_disk_image;
  std::string ios_minimum;
  int android_min_sdk = 0;
};

struct AppConfiguration {
  AppIdentity identity;
  AppSettings app;
  BuildSettings build;
  BundleSettings bundle;
  // Plugin name → its settings; plugins without an entry run with their own defaults.
  std::map<std::string, nlohmann::json, std::less<>> plugins;
};

// The base64 minisign public key this build was made with; empty when it was made without one.
std::string_view build_updater_pubkey();

// The program's configuration. `updater_pubkey` is the base64 minisign public key of the build;
// empty turns the updater off.
AppConfiguration build_app_configuration(std::string_view updater_pubkey = build_updater_pubkey());

// True only when plugins["updater"] is an object whose "pubkey" is a string that is not empty once
// Unicode White_Space is trimmed from both ends.
bool has_updater_pubkey(const AppConfiguration& config);

// The schemes listed under "deep-link" → "desktop" → "schemes", in order; the text entries only.
std::vector<std::string> deep_link_schemes(const AppConfiguration& config);

// `text` without leading and trailing Unicode White_Space characters (UTF-8).
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace corvantel::context
