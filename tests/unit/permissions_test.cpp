#include "context/permissions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace corvantel::context {
namespace {

const ManifestMap& manifests() {
  static const ManifestMap built = build_permission_manifests();
  return built;
}

std::vector<std::string> identifiers_of(const std::vector<ReachedPermission>& reached) {
  std::vector<std::string> out;
  for (const auto& r : reached) out.push_back(r.manifest_key + ":" + r.permission->identifier);
  return out;
}

TEST(PermissionManifests, HoldTheNineteenManifestsWithTheirCountsAndDefaultSets) {
  struct Case {
    const char* key;
    std::size_t permissions;
    bool has_default;
    std::size_t default_members;
    const char* first_member;
    const char* last_member;
  };
  // In map order, which is byte order of the keys.
  const Case cases[] = {
      {"__app-acl__", 84, false, 0, "", ""},
      {"autostart", 6, true, 3, "allow-enable", "allow-is-enabled"},
      {"core", 0, true, 9, "core:path:default", "core:tray:default"},
      {"core:app", 32, true, 8, "allow-version", "allow-supports-multiple-windows"},
      {"core:event", 8, true, 4, "allow-listen", "allow-emit-to"},
      {"core:image", 10, true, 5, "allow-new", "allow-size"},
      {"core:menu", 44, true, 22, "allow-new", "allow-set-icon"},
      {"core:path", 16, true, 8, "allow-resolve-directory", "allow-is-absolute"},
      {"core:resources", 2, true, 1, "allow-close", "allow-close"},
      {"core:tray", 24, true, 12, "allow-new", "allow-set-show-menu-on-left-click"},
      {"core:webview", 36, true, 4, "allow-get-all-webviews", "allow-internal-toggle-devtools"},
      {"core:window", 158, true, 28, "allow-get-all-windows", "allow-internal-toggle-maximize"},
      {"deep-link", 8, true, 1, "allow-get-current", "allow-get-current"},
      {"dialog", 10, true, 3, "allow-message", "allow-open"},
      {"global-shortcut", 10, true, 0, "", ""},
      {"notification", 34, true, 17, "allow-is-permission-granted", "allow-permission-state"},
      {"opener", 7, true, 3, "allow-open-url", "allow-default-urls"},
      {"updater", 8, true, 4, "allow-check", "allow-download-and-install"},
      {"window-state", 6, true, 3, "allow-filename", "allow-save-window-state"},
  };
  ASSERT_EQ(manifests().size(), std::size(cases));
  std::size_t total = 0;
  auto it = manifests().begin();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto& [key, manifest] = *it++;
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(manifest.key, c.key);
    EXPECT_EQ(manifest.permissions.size(), c.permissions);
    EXPECT_TRUE(manifest.named_sets.empty());
    total += manifest.permissions.size();
    ASSERT_EQ(manifest.default_set.has_value(), c.has_default);
    if (!c.has_default) continue;
    const auto& set = *manifest.default_set;
    EXPECT_EQ(set.identifier, "default");
    EXPECT_EQ(set.description, "");
    ASSERT_EQ(set.members.size(), c.default_members);
    if (c.default_members == 0) continue;
    EXPECT_EQ(set.members.front(), c.first_member);
    EXPECT_EQ(set.members.back(), c.last_member);
  }
  EXPECT_EQ(total, 503u);
}

TEST(PermissionManifests, DefaultSetsKeepTheGivenOrderNotIdentifierOrder) {
  struct Case {
    const char* key;
    std::vector<std::string> members;
  };
  const Case cases[] = {
      {"core",
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
        "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"}},
      {"core:app",
       {"allow-version", "allow-name", "allow-shell-version", "allow-identifier", "allow-bundle-type",
        "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"}},
      {"core:webview",
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools"}},
      {"dialog", {"allow-message", "allow-save", "allow-open"}},
      {"opener", {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
      {"updater", {"allow-check", "allow-download", "allow-install", "allow-download-and-install"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(find_manifest(manifests(), c.key)->default_set->members, c.members);
  }
  const auto& window = find_manifest(manifests(), "core:window")->default_set->members;
  EXPECT_EQ(std::vector<std::string>(window.begin(), window.begin() + 3),
            (std::vector<std::string>{"allow-get-all-windows", "allow-scale-factor", "allow-inner-position"}));
  for (const char* absent : {"allow-start-dragging", "allow-hide", "allow-set-title"})
    EXPECT_EQ(std::ranges::count(window, absent), 0) << absent;
}

// Every permission names exactly one command, as "allow-"/"deny-" plus the command in kebab case,
// except the five plugin permissions that are listed separately.
TEST(PermissionManifests, EveryPermissionFollowsTheOneCommandRuleButTheFiveExceptions) {
  const std::vector<std::pair<std::string, std::string>> exceptions = {
      {"dialog", "allow-ask"}, {"dialog", "allow-confirm"}, {"dialog", "deny-ask"}, {"dialog", "deny-confirm"},
      {"opener", "allow-default-urls"}};
  std::size_t checked = 0;
  for (const auto& [key, manifest] : manifests()) {
    for (const auto& [id, permission] : manifest.permissions) {
      SCOPED_TRACE(key + ":" + id);
      EXPECT_EQ(permission.identifier, id);
      if (std::ranges::count(exceptions, std::pair{key, id})) continue;
      const bool allow = id.starts_with("allow-");
      ASSERT_TRUE(allow || id.starts_with("deny-"));
      const auto& named = allow ? permission.allowed_commands : permission.denied_commands;
      const auto& other = allow ? permission.denied_commands : permission.allowed_commands;
      ASSERT_EQ(named.size(), 1u);
      EXPECT_TRUE(other.empty());
      EXPECT_EQ((allow ? "allow-" : "deny-") + kebab_case(named.front()), id);
      EXPECT_EQ(named.front().find('-'), std::string::npos) << "command names stay in snake case";
      EXPECT_FALSE(permission.allowed_scope || permission.denied_scope);
      // Its counterpart exists too.
      EXPECT_NE(manifest.permission((allow ? "deny-" : "allow-") + kebab_case(named.front())), nullptr);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 503u - exceptions.size());
}

TEST(PermissionManifests, ThePluginExceptionsNameTheMessageCommandOrCarryUrlScopes) {
  const auto& dialog = *find_manifest(manifests(), "dialog");
  for (const char* id : {"allow-ask", "allow-confirm", "allow-message"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(dialog.permission(id)->allowed_commands, std::vector<std::string>{"message"});
    EXPECT_TRUE(dialog.permission(id)->denied_commands.empty());
  }
  for (const char* id : {"deny-ask", "deny-confirm", "deny-message"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(dialog.permission(id)->denied_commands, std::vector<std::string>{"message"});
    EXPECT_TRUE(dialog.permission(id)->allowed_commands.empty());
  }

  const auto& opener = *find_manifest(manifests(), "opener");
  const auto* urls = opener.permission("allow-default-urls");
  ASSERT_NE(urls, nullptr);
  EXPECT_TRUE(urls->allowed_commands.empty());
  EXPECT_TRUE(urls->denied_commands.empty());
  EXPECT_FALSE(urls->denied_scope.has_value());
  ASSERT_TRUE(urls->allowed_scope.has_value());
  const std::vector<nlohmann::json> expected = {
      {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
  EXPECT_EQ(*urls->allowed_scope, expected);
  EXPECT_EQ(opener.permission("deny-default-urls"), nullptr);
}

TEST(PermissionManifests, AppManifestOrdersAllowBeforeDenyAndKeepsSnakeCaseCommands) {
  const auto& app = find_manifest(manifests(), kAppManifestKey)->permissions;
  EXPECT_EQ(app.begin()->first, "allow-appearance-get");
  EXPECT_EQ(app.rbegin()->first, "deny-window-title");
  std::vector<std::string> ids;
  for (const auto& [id, permission] : app) ids.push_back(id);
  auto first_deny = std::ranges::find_if(ids, [](const std::string& id) { return id.starts_with("deny-"); });
  EXPECT_EQ(first_deny - ids.begin(), 42);
  EXPECT_TRUE(std::all_of(first_deny, ids.end(), [](const std::string& id) { return id.starts_with("deny-"); }));
  auto index = [&](const char* id) { return std::ranges::find(ids, id) - ids.begin(); };
  EXPECT_LT(index("allow-browser-close"), index("allow-browser-close-all"));
  EXPECT_LT(index("allow-browser-tab-select"), index("allow-browser-tabs"));
  EXPECT_EQ(app.at("allow-pick-folder-for-app").allowed_commands, std::vector<std::string>{"pick_folder_for_app"});
  EXPECT_EQ(app.at("deny-pick-folder-for-app").denied_commands, std::vector<std::string>{"pick_folder_for_app"});
}

TEST(PageKey, AppCommandsStandAloneAndOthersArePluginKeysWithoutCore) {
  struct Case {
    const char* manifest;
    const char* command;
    const char* key;
  };
  const Case cases[] = {
      {"__app-acl__", "page_state", "page_state"},
      {"core:window", "start_dragging", "plugin:window|start_dragging"},
      {"core:menu", "new", "plugin:menu|new"},
      {"deep-link", "get_current", "plugin:deep-link|get_current"},
      {"window-state", "save_window_state", "plugin:window-state|save_window_state"},
  };
  for (const auto& c : cases) EXPECT_EQ(page_key(c.manifest, c.command), c.key) << c.manifest << " " << c.command;
}

TEST(ResolveReference, SplitsAtTheLastColonAndExpandsSetsInMemberOrder) {
  struct Case {
    const char* reference;
    ReferenceSite site;
    std::vector<std::string> expected;  // "key:identifier" of each permission reached
  };
  const Case cases[] = {
      {"allow-page-state", ReferenceSite::capability, {"__app-acl__:allow-page-state"}},
      {"core:window:allow-hide", ReferenceSite::capability, {"core:window:allow-hide"}},
      {"allow-hide", ReferenceSite::set_member, {"core:window:allow-hide"}},  // own manifest: core:window
      {"core:event:default",
       ReferenceSite::capability,
       {"core:event:allow-listen", "core:event:allow-unlisten", "core:event:allow-emit", "core:event:allow-emit-to"}},
      {"dialog:default",
       ReferenceSite::capability,
       {"dialog:allow-message", "dialog:allow-save", "dialog:allow-open"}},
      {"global-shortcut:default", ReferenceSite::capability, {}},
      {"deep-link:allow-register", ReferenceSite::capability, {"deep-link:allow-register"}},
  };
  for (const auto& c : cases) {
    auto reached = resolve_reference(manifests(), c.reference, c.site, "core:window");
    ASSERT_TRUE(reached) << c.reference << ": " << reached.error();
    EXPECT_EQ(identifiers_of(*reached), c.expected) << c.reference;
  }
}

TEST(ResolveReference, CoreDefaultReachesTheNineDefaultSets) {
  auto reached = resolve_reference(manifests(), "core:default", ReferenceSite::capability);
  ASSERT_TRUE(reached) << reached.error();
  // path 8, event 4, window 28, webview 4, app 8, image 5, resources 1, menu 22, tray 12.
  ASSERT_EQ(reached->size(), 92u);
  EXPECT_EQ(identifiers_of(*reached).front(), "core:path:allow-resolve-directory");
  EXPECT_EQ(identifiers_of(*reached).back(), "core:tray:allow-set-show-menu-on-left-click");
  for (const auto& r : *reached) EXPECT_TRUE(r.permission->identifier.starts_with("allow-")) << r.permission->identifier;

  auto app = resolve_reference(manifests(), "core:app:default", ReferenceSite::capability);
  ASSERT_TRUE(app);
  ASSERT_EQ(app->size(), 8u);
  EXPECT_EQ(app->front().permission->allowed_commands.front(), "version");
  EXPECT_EQ(app->back().permission->allowed_commands.front(), "supports_multiple_windows");
}

TEST(ResolveReference, RefusesWhatTheManifestsDoNotHold) {
  struct Case {
    const char* reference;
    std::string_view error;
  };
  const Case cases[] = {
      {"allow-hide", kErrorUnknownPermission},  // bare in a capability: the app manifest has none
      {"core:window:allow-fly", kErrorUnknownPermission},
      {"core:nothing:allow-hide", kErrorUnknownManifest},
      {"nothing:default", kErrorUnknownManifest},
      {"default", kErrorNoDefaultSet},  // the app manifest has no default set
      {"__app-acl__:default", kErrorNoDefaultSet},
      {"", kErrorEmptyReference},
      {"core:window:", kErrorEmptyReference},
      {":allow-hide", kErrorEmptyReference},
      {"core:Window:allow-hide", kErrorUnknownManifest},  // keys compare byte for byte
  };
  for (const auto& c : cases) {
    auto reached = resolve_reference(manifests(), c.reference, ReferenceSite::capability);
    ASSERT_FALSE(reached) << c.reference;
    EXPECT_TRUE(reached.error().starts_with(c.error)) << c.reference << ": " << reached.error();
  }
}

// Hand-made manifests whose sets loop or nest deeper than the guard allows.
TEST(ResolveReference, StopsSetsThatLoopOrNestTooDeeply) {
  auto set_of = [](std::vector<std::string> members) {
    PermissionSet set;
    set.identifier = "default";
    set.members = std::move(members);
    return set;
  };
  ManifestMap looping;
  looping["a"].key = "a";
  looping["a"].default_set = set_of({"b:default"});
  looping["b"].key = "b";
  looping["b"].default_set = set_of({"a:default"});
  looping["c"].key = "c";
  looping["c"].named_sets["self"] = set_of({"self"});
  looping["c"].named_sets["self"].identifier = "self";

  for (const char* reference : {"a:default", "b:default", "c:self"}) {
    auto reached = resolve_reference(looping, reference, ReferenceSite::capability);
    ASSERT_FALSE(reached) << reference;
    EXPECT_TRUE(reached.error().starts_with(kErrorSetCycle)) << reached.error();
  }

  ManifestMap deep;
  constexpr int kChain = 40;
  for (int i = 0; i < kChain; ++i) {
    auto key = "m" + std::to_string(i);
    deep[key].key = key;
    deep[key].default_set = set_of({i + 1 < kChain ? "m" + std::to_string(i + 1) + ":default" : "allow-x"});
  }
  deep["m" + std::to_string(kChain - 1)].permissions["allow-x"].identifier = "allow-x";
  auto reached = resolve_reference(deep, "m0:default", ReferenceSite::capability);
  ASSERT_FALSE(reached);
  EXPECT_TRUE(reached.error().starts_with(kErrorSetTooDeep)) << reached.error();
  // A short chain of the same shape resolves.
  EXPECT_TRUE(resolve_reference(deep, "m" + std::to_string(kChain - 5) + ":default", ReferenceSite::capability));
}

}  // namespace
}  // namespace corvantel::context
