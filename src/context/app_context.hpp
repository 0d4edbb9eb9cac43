#pragma once
// The application context: the read-only record built once at start-up from values compiled into
// the program, before the application object exists. Nothing in it changes afterwards, so any
// thread may read it without a lock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "context/assets.hpp"
#include "context/config.hpp"
#include "context/permission_authority.hpp"

namespace corvantel::context {

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;  // empty when none
  std::string build;        // empty when none
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// "major.minor.patch[-pre][+build]" as semantic versioning 2.0 writes it; none otherwise.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct AppPackage {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};


struct AppContext {
  AppConfiguration config;
  std::unique_ptr<const EmbeddedAssets> assets;
  RgbaIcon default_window_icon;
  std::optional<RgbaIcon> app_icon;   // absent
  std::optional<RgbaIcon> tray_icon;  // absent
  AppPackage package;
  // The manifests and the resolved grants. The only part that changes after start-up: runtime
  // capabilities of host pages are added to it, under its own lock.
  std::shared_ptr<PermissionAuthority> authority;
  PageApiScripts page_api_scripts;
};

// Runs on the entry's context thread (8 MiB stack). An error ends the program with status 101.
// Builds the context from the compiled asset tables.
Result<std::shared_ptr<const AppContext>> build_app_context();
// The same from a given asset table.
Result<std::shared_ptr<const AppContext>> build_app_context(EmbeddedAssets assets);

}  // namespace corvantel::context
