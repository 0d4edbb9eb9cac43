#include "context/permissions.hpp"

#include <algorithm>

#include "base/fatal.hpp"

#include "base/strings.hpp"

namespace corvantel::context {
namespace {


using Names = std::vector<std::string_view>;

// One manifest written compactly: its commands, each of which gets an allow and a deny permission,
// and its default set as command names (each standing for its allow permission) followed by any
// members that are not plain allow permissions. Writing the sets by command name means a
// misspelt name fails the build-time check below instead of silently granting nothing.
struct ManifestSource {
  std::string_view key;
  Names commands;
  bool has_default_set;
  Names default_commands;
  Names other_default_members = {};
};

// The program's own commands, as the dispatcher answers them.
const Names kAppCommands = {
    "appearance_get", "appearance_set", "browser_close", "browser_close_all", "browser_hide",
    "browser_media", "browser_media_accounts", "browser_media_key", "browser_media_names",
    "browser_media_resumed", "browser_media_sign_out", "browser_place", "browser_show", "browser_tab_close",
    "browser_tab_open", "browser_tab_select", "browser_tabs", "choose_folder", "connect_take", "download_open",
    "first_run_window", "host_address", "join_take", "language_get", "language_set", "menu_keys", "menu_words",
    "open_recent", "page_alive", "page_state", "panel_height", "panel_open", "permissions_ask",
    "permissions_list", "pick_folder_for_app", "pick_folder_path", "restart_host", "show_log", "update_apply",
    "update_later", "update_state", "window_title"};

const Names kWindowCommands = {
    "activity_name", "available_monitors", "center", "close", "create", "current_monitor", "cursor_position",
    "destroy", "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize",
    "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
    "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible", "maximize",
    "minimize", "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "request_user_attention",
    "scale_factor", "scene_identifier", "set_always_on_bottom", "set_always_on_top", "set_background_color",
    "set_badge_count", "set_badge_label", "set_closable", "set_content_protected", "set_cursor_grab",
    "set_cursor_icon", "set_cursor_position", "set_cursor_visible", "set_decorations", "set_effects",
    "set_enabled", "set_focus", "set_focusable", "set_fullscreen", "set_fullscreen_on_monitor", "set_icon",
    "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size", "set_minimizable",
    "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable", "set_shadow", "set_simple_fullscreen",
    "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style",
    "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging", "theme", "title",
    "toggle_maximize", "unmaximize", "unminimize"};

const Names kWindowDefault = {
    "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
    "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
    "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor",
    "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme", "is_always_on_top",
    "activity_name", "scene_identifier", "internal_toggle_maximize"};

const Names kMenuCommands = {
    "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
    "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
    "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text", "text"};

const Names kMenuDefault = {
    "new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
    "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
    "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"};

const Names kTrayCommands = {
    "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
    "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"};

const Names kTrayDefault = {
    "new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
    "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"};

const Names kWebviewCommands = {
    "clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
    "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize", "set_webview_background_color",
    "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
    "webview_hide", "webview_position", "webview_show", "webview_size"};

const Names kNotificationCommands = {
    "batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
    "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
    "register_listener", "remove_active", "remove_listener", "request_permission", "show"};

const Names kNotificationDefault = {
    "is_permission_granted", "request_permission", "notify", "register_action_types", "register_listener",
    "remove_listener", "cancel", "get_pending", "remove_active", "get_active", "check_permissions", "show", "batch",
    "list_channels", "delete_channel", "create_channel", "permission_state"};

// The opener's manifest-wide scope: which addresses it may open when its default set is granted.
const Names kOpenerDefaultUrls = {"mailto:*", "tel:*", "http://*", "https://*"};

const ManifestSource kManifestSources[] = {
    {kAppManifestKey, kAppCommands, false, {}},
    {"autostart", {"disable", "enable", "is_enabled"}, true, {"enable", "disable", "is_enabled"}},
    {"core", {}, true, {},
     {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
      "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"}},
    {"core:app",
     {"app_hide", "app_show", "bundle_type", "default_window_icon", "exit", "fetch_data_store_identifiers",
      "identifier", "name", "register_listener", "remove_data_store", "remove_listener", "set_app_theme",
      "set_dock_visibility", "shell_version", "supports_multiple_windows", "version"},
     true,
     {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener", "remove_listener",
      "supports_multiple_windows"}},
    {"core:event", {"emit", "emit_to", "listen", "unlisten"}, true, {"listen", "unlisten", "emit", "emit_to"}},
    {"core:image", {"new", "from_bytes", "from_path", "rgba", "size"}, true,
     {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"core:menu", kMenuCommands, true, kMenuDefault},
    {"core:path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}, true,
     {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}},
    {"core:resources", {"close"}, true, {"close"}},
    {"core:tray", kTrayCommands, true, kTrayDefault},
    {"core:webview", kWebviewCommands, true,
     {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
    {"core:window", kWindowCommands, true, kWindowDefault},
    {"deep-link", {"get_current", "is_registered", "register", "unregister"}, true, {"get_current"}},
    {"dialog", {"message", "open", "save"}, true, {"message", "save", "open"}},
    {"global-shortcut", {"is_registered", "register", "register_all", "unregister", "unregister_all"}, true, {}},
    {"notification", kNotificationCommands, true, kNotificationDefault},
    {"opener", {"open_path", "open_url", "reveal_item_in_dir"}, true, {"open_url", "reveal_item_in_dir"},
     {"allow-default-urls"}},
    {"updater", {"check", "download", "download_and_install", "install"}, true,
     {"check", "download", "install", "download_and_install"}},
    {"window-state", {"filename", "restore_state", "save_window_state"}, true,
     {"filename", "restore_state", "save_window_state"}},
};

std::string allow_id(std::string_view command) { return "allow-" + kebab_case(command); }
std::string deny_id(std::string_view command) { return "deny-" + kebab_case(command); }

CommandPermission allow_permission(std::string identifier, std::string_view command) {
  CommandPermission permission;
  permission.identifier = std::move(identifier);
  permission.allowed_commands = {std::string(command)};
  return permission;
}

CommandPermission deny_permission(std::string identifier, std::string_view command) {
  CommandPermission permission;
  permission.identifier = std::move(identifier);
  permission.denied_commands = {std::string(command)};
  return permission;
}

void insert_permission(PermissionManifest& manifest, CommandPermission permission) {
  auto identifier = permission.identifier;
  if (!manifest.permissions.emplace(identifier, std::move(permission)).second)
    fatal(concat("permission ", identifier, " stands twice in manifest ", manifest.key));
}

PermissionManifest build_manifest(const ManifestSource& source) {
  PermissionManifest manifest;
  manifest.key = source.key;
  if (source.has_default_set) {
    PermissionSet set;
    set.identifier = kDefaultSetId;
    for (auto command : source.default_commands) set.members.push_back(allow_id(command));
    for (auto member : source.other_default_members) set.members.emplace_back(member);
    manifest.default_set = std::move(set);
  }
  for (auto command : source.commands) insert_permission(manifest, allow_permission(allow_id(command), command));
  for (auto command : source.commands) insert_permission(manifest, deny_permission(deny_id(command), command));
  return manifest;
}

// The permissions of the dialog and opener plugins that depart from the one-command rule.
void add_plugin_exceptions(ManifestMap& manifests) {
  auto& dialog = manifests.at("dialog");
  // A question and a confirmation are both shown by the message command.
  insert_permission(dialog, allow_permission("allow-ask", "message"));
  insert_permission(dialog, allow_permission("allow-confirm", "message"));
  insert_permission(dialog, deny_permission("deny-ask", "message"));
  insert_permission(dialog, deny_permission("deny-confirm", "message"));

  std::vector<nlohmann::json> urls;
  for (auto url : kOpenerDefaultUrls) urls.push_back(nlohmann::json{{"url", url}});
  CommandPermission default_urls;
  default_urls.identifier = "allow-default-urls";
  default_urls.allowed_scope = std::move(urls);
  insert_permission(manifests.at("opener"), std::move(default_urls));
}

// Every default set must resolve; a misspelt member is a programming error, caught at start-up.
void check_default_sets(const ManifestMap& manifests) {
  for (const auto& [key, manifest] : manifests) {
    if (!manifest.default_set) continue;
    auto reached = resolve_reference(manifests, key + ":" + std::string(kDefaultSetId), ReferenceSite::capability);
    if (!reached) fatal(concat("default set of ", key, ": ", reached.error()));
  }
}

struct Resolver {
  const ManifestMap& manifests;
  // Sets being expanded, outermost first, as "key:identifier".
  std::vector<std::string> open_sets;
  std::vector<ReachedPermission> reached;

  static constexpr std::size_t kMaxSetDepth = 16;

  Result<void> expand_set(const PermissionManifest& manifest, const PermissionSet& set) {
    auto name = manifest.key + ":" + set.identifier;
    if (std::ranges::find(open_sets, name) != open_sets.end())
      return fail(concat(kErrorSetCycle, ": ", name));
    if (open_sets.size() >= kMaxSetDepth) return fail(concat(kErrorSetTooDeep, ": ", name));
    open_sets.push_back(name);
    for (const auto& member : set.members) {
      auto result = resolve(member, ReferenceSite::set_member, manifest.key);
      if (!result) return result;
    }
    open_sets.pop_back();
    return {};
  }

  Result<void> resolve(std::string_view reference, ReferenceSite site, std::string_view own_manifest) {
    if (reference.empty()) return fail(std::string(kErrorEmptyReference));
    std::string_view key;
    std::string_view identifier;
    if (auto colon = reference.rfind(':'); colon == std::string_view::npos) {
      key = site == ReferenceSite::capability ? kAppManifestKey : own_manifest;
      identifier = reference;
    } else {
      key = reference.substr(0, colon);
      identifier = reference.substr(colon + 1);
    }
    if (key.empty() || identifier.empty()) return fail(concat(kErrorEmptyReference, ": ", reference));

    const auto* manifest = find_manifest(manifests, key);
    if (!manifest) return fail(concat(kErrorUnknownManifest, ": ", key));
    if (identifier == kDefaultSetId) {
      if (!manifest->default_set) return fail(concat(kErrorNoDefaultSet, ": ", key));
      return expand_set(*manifest, *manifest->default_set);
    }
    if (const auto* permission = manifest->permission(identifier)) {
      reached.push_back({manifest->key, permission});
      return {};
    }
    if (auto set = manifest->named_sets.find(std::string(identifier)); set != manifest->named_sets.end())
      return expand_set(*manifest, set->second);
    return fail(concat(kErrorUnknownPermission, ": ", reference));
  }
};

}  // namespace

const CommandPermission* PermissionManifest::permission(std::string_view identifier) const {
  auto found = permissions.find(std::string(identifier));
  return found == permissions.end() ? nullptr : &found->second;
}

ManifestMap build_permission_manifests() {
  ManifestMap manifests;
  for (const auto& source : kManifestSources) {
    auto manifest = build_manifest(source);
    auto key = manifest.key;
    if (!manifests.emplace(key, std::move(manifest)).second) fatal(concat("manifest ", key, " built twice"));
  }
  add_plugin_exceptions(manifests);
  check_default_sets(manifests);
  return manifests;
}

const PermissionManifest* find_manifest(const ManifestMap& manifests, std::string_view key) {
  auto found = manifests.find(key);
  return found == manifests.end() ? nullptr : &found->second;
}

std::string kebab_case(std::string_view command) {
  std::string out(command);
  std::ranges::replace(out, '_', '-');
  return out;
}

std::string page_key(std::string_view manifest_key, std::string_view command) {
  if (manifest_key == kAppManifestKey) return std::string(command);
  constexpr std::string_view kCorePrefix = "core:";
  if (manifest_key.starts_with(kCorePrefix)) manifest_key.remove_prefix(kCorePrefix.size());
  return concat("plugin:", manifest_key, "|", command);
}

Result<std::vector<ReachedPermission>> resolve_reference(const ManifestMap& manifests, std::string_view reference,
                                                         ReferenceSite site, std::string_view own_manifest) {
  Resolver resolver{.manifests = manifests, .open_sets = {}, .reached = {}};
  if (auto result = resolver.resolve(reference, site, own_manifest); !result) return fail(result.error());
  return std::move(resolver.reached);
}

}  // namespace corvantel::context
