#pragma once
// Command permissions: the manifests that say which permission allows or denies which command,
// and how capabilities and permission sets refer to those permissions.
//
// The manifests are built once from constants and are read-only afterwards, so any thread may
// read them without a lock.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace corvantel::context {

// Key of the program's own command manifest.
inline constexpr std::string_view kAppManifestKey = "__app-acl__";
// Identifier that names a manifest's default set.
inline constexpr std::string_view kDefaultSetId = "default";

struct CommandPermission {
  std::string identifier;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  // When granted, these become the scope of the permission's commands, or of its whole manifest
  // when it names no command.
  std::optional<std::vector<nlohmann::json>> allowed_scope;
  std::optional<std::vector<nlohmann::json>> denied_scope;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;  // references, in the order given
};

struct PermissionManifest {
  std::string key;
  std::optional<PermissionSet> default_set;
  std::map<std::string, PermissionSet> named_sets;
  std::map<std::string, CommandPermission> permissions;  // keyed by identifier

  const CommandPermission* permission(std::string_view identifier) const;
};

using ManifestMap = std::map<std::string, PermissionManifest, std::less<>>;

// All manifests the program carries: its own commands, the window shell's built-in groups and
// the plugins it uses.
ManifestMap build_permission_manifests();

const PermissionManifest* find_manifest(const ManifestMap& manifests, std::string_view key);

// "browser_tab_open" -> "browser-tab-open".
std::string kebab_case(std::string_view command);

// The name under which a page calls a command of the given manifest: an app command under its
// own name, any other as "plugin:<key without core:>|<command>".
std::string page_key(std::string_view manifest_key, std::string_view command);

// One permission reached through a reference, with the manifest it belongs to.
struct ReachedPermission {
  std::string manifest_key;
  const CommandPermission* permission;
};

// Where a reference stands decides what a bare identifier (no colon) names: the app manifest in a
// capability, the set's own manifest among a set's members.
enum class ReferenceSite { capability, set_member };

// The permissions a reference stands for, in member order for sets. Fails on a missing manifest,
// permission or set, and on set nesting that loops or runs too deep (documents added at run time
// are data, so a bad one must not hang or overflow the stack).
Result<std::vector<ReachedPermission>> resolve_reference(const ManifestMap& manifests, std::string_view reference,
                                                         ReferenceSite site,
                                                         std::string_view own_manifest = kAppManifestKey);

// Error texts of reference resolution.
inline constexpr std::string_view kErrorEmptyReference = "empty permission reference";
inline constexpr std::string_view kErrorUnknownManifest = "unknown permission manifest";
inline constexpr std::string_view kErrorUnknownPermission = "unknown permission";
inline constexpr std::string_view kErrorNoDefaultSet = "permission manifest has no default set";
inline constexpr std::string_view kErrorSetCycle = "permission set refers to itself";
inline constexpr std::string_view kErrorSetTooDeep = "permission sets nested too deeply";

}  // namespace corvantel::context
