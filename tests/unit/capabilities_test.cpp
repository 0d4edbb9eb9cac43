#include "context/capabilities.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/permission_authority.hpp"

namespace corvantel::context {
namespace {

const ManifestMap& manifests() {
  static const ManifestMap built = build_permission_manifests();
  return built;
}

constexpr const char* kStatusPage = "corvantel-shell://localhost/index.html";
constexpr const char* kHostPage = "http://127.0.0.1:41234/?token=abc";
constexpr const char* kOrigin = "http://127.0.0.1:41234/*";

std::vector<std::string> prefixed(const std::string& prefix, std::vector<std::string> commands) {
  for (auto& c : commands) c = prefix + c;
  return commands;
}

// The 99 page keys of the status page's table, in byte order, written out independently of the
// manifests so that a wrong set member or a wrong page key shows up here.
std::vector<std::string> expected_status_page_keys() {
  std::vector<std::string> keys = {"choose_folder", "open_recent", "page_alive", "page_state"};
  auto add = [&](const std::string& prefix, std::vector<std::string> commands) {
    for (auto& k : prefixed(prefix, std::move(commands))) keys.push_back(k);
  };
  add("plugin:app|", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
                      "supports_multiple_windows", "version"});
  add("plugin:event|", {"emit", "emit_to", "listen", "unlisten"});
  add("plugin:image|", {"from_bytes", "from_path", "new", "rgba", "size"});
  add("plugin:menu|", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
                       "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
                       "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
                       "set_checked", "set_enabled", "set_icon", "set_text", "text"});
  add("plugin:path|", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                       "resolve_directory"});
  add("plugin:resources|", {"close"});
  add("plugin:tray|", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                       "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
                       "set_title", "set_tooltip", "set_visible"});
  add("plugin:webview|", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});
  add("plugin:window|",
      {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
       "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
       "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
       "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
       "primary_monitor", "scale_factor", "scene_identifier", "start_dragging", "theme", "title"});
  keys.push_back("restart_host");
  keys.push_back("show_log");
  return keys;
}

TEST(StatusPageGrants, HoldExactlyTheNinetyNineKeysWithAHundredLocalGrants) {
  auto grants = status_page_grants(manifests());
  std::vector<std::string> keys;
  std::size_t total = 0;
  for (const auto& [key, list] : grants.allowed) {
    keys.push_back(key);
    total += list.size();
    for (const auto& grant : list) {
      SCOPED_TRACE(key);
      EXPECT_TRUE(grant.context.is_local());
      ASSERT_EQ(grant.windows.size(), 1u);
      EXPECT_EQ(grant.windows.front().text(), "*");
      EXPECT_TRUE(grant.webviews.empty());
      EXPECT_FALSE(grant.scope_id.has_value());
    }
  }
  EXPECT_EQ(keys, expected_status_page_keys());
  EXPECT_EQ(keys.size(), 99u);
  EXPECT_EQ(total, 100u);
  EXPECT_EQ(grants.allowed.at("plugin:window|internal_toggle_maximize").size(), 2u);
  EXPECT_EQ(grants.allowed.at("plugin:window|start_dragging").size(), 1u);
  EXPECT_TRUE(grants.denied.empty());
  EXPECT_TRUE(grants.command_scopes.empty());
  EXPECT_TRUE(grants.global_scopes.empty());
  EXPECT_TRUE(grants.app_manifest);
}

// The four documents a host page origin receives, as the host supervisor makes them.
std::vector<std::string> host_page_documents(const std::string& pattern) {
  auto document = [&](const std::string& id, const std::string& targets, const std::string& permissions) {
    return R"({"$schema":"../schema.json","identifier":")" + id + "@" + pattern +
           R"(","description":"d","local":false,"remote":{"urls":[")" + pattern + R"("]},)" + targets +
           R"(,"permissions":[)" + permissions + "]}";
  };
  return {
      document("app-page", R"("windows":["main","quick"])",
               R"("core:window:allow-start-dragging","core:window:allow-internal-toggle-maximize")"),
      document("app-page-commands", R"("webviews":["main"])",
               R"("allow-host-address","allow-download-open","allow-pick-folder-for-app","allow-pick-folder-path",)"
               R"("allow-appearance-get","allow-appearance-set","allow-language-get","allow-language-set",)"
               R"("allow-menu-words","allow-menu-keys","allow-window-title","allow-first-run-window",)"
               R"("allow-update-state","allow-update-later","allow-update-apply","allow-join-take",)"
               R"("allow-connect-take","allow-browser-show","allow-browser-place","allow-browser-hide",)"
               R"("allow-browser-close","allow-browser-close-all","allow-browser-tabs","allow-browser-tab-open",)"
               R"("allow-browser-tab-select","allow-browser-tab-close","allow-browser-media",)"
               R"("allow-browser-media-key","allow-browser-media-names","allow-browser-media-resumed",)"
               R"("allow-browser-media-accounts","allow-browser-media-sign-out","allow-permissions-list",)"
               R"("allow-permissions-ask","allow-page-alive")"),
      document("panel-page", R"("windows":["panel"])",
               R"("core:window:allow-hide","allow-panel-height","allow-panel-open","allow-host-address")"),
      document("quick-page", R"("windows":["quick"])",
               R"("core:window:allow-hide","allow-host-address","allow-download-open")"),
  };
}

std::unique_ptr<PermissionAuthority> authority_with_host_page() {
  auto authority = make_permission_authority();
  for (const auto& text : host_page_documents(kOrigin)) {
    auto added = authority->add_capability_document(text);
    EXPECT_TRUE(added) << added.error();
  }
  return authority;
}

TEST(PermissionCheck, AdmitsOrRefusesEachCallerAsTheGrantsSay) {
  struct Row {
    const char* key;
    const char* address;
    const char* window;
    const char* webview;
    bool admitted;
  };
  const char* browser = "browser-main-0123456789abcdef-1";
  const Row rows[] = {
      // The status page: its own commands, defaults and dragging, in any window.
      {"page_state", kStatusPage, "main", "main", true},
      {"page_state", kStatusPage, "quick", "quick", true},
      {"page_alive", kStatusPage, "main", "main", true},
      {"choose_folder", kStatusPage, "main", "main", true},
      {"plugin:window|start_dragging", kStatusPage, "main", "main", true},
      {"plugin:window|is_maximized", kStatusPage, "main", "main", true},
      {"plugin:window|title", kStatusPage, "main", "main", true},
      {"plugin:menu|new", kStatusPage, "main", "main", true},
      {"plugin:event|listen", kStatusPage, "main", "main", true},
      {"plugin:app|version", kStatusPage, "main", "main", true},
      {"plugin:webview|webview_size", kStatusPage, "main", "main", true},
      {"plugin:webview|set_webview_size", kStatusPage, "main", "main", false},
      {"plugin:window|set_title", kStatusPage, "main", "main", false},
      {"plugin:window|close", kStatusPage, "main", "main", false},
      {"plugin:window|hide", kStatusPage, "main", "main", false},
      {"plugin:window|toggle_maximize", kStatusPage, "main", "main", false},
      {"plugin:app|exit", kStatusPage, "main", "main", false},
      {"plugin:app|set_app_theme", kStatusPage, "main", "main", false},
      {"plugin:dialog|open", kStatusPage, "main", "main", false},
      {"plugin:notification|notify", kStatusPage, "main", "main", false},
      {"browser_show", kStatusPage, "main", "main", false},
      {"host_address", kStatusPage, "main", "main", false},
      {"page-state", kStatusPage, "main", "main", false},
      {"Page_state", kStatusPage, "main", "main", false},
      // The host's page in the folder window.
      {"page_state", kHostPage, "main", "main", false},
      {"restart_host", kHostPage, "main", "main", false},
      {"page_alive", kHostPage, "main", "main", true},
      {"browser_show", kHostPage, "main", "main", true},
      {"update_apply", kHostPage, "main", "main", true},
      {"panel_height", kHostPage, "main", "main", false},
      {"plugin:window|start_dragging", kHostPage, "main", "main", true},
      {"plugin:window|internal_toggle_maximize", kHostPage, "main", "main", true},
      {"plugin:window|hide", kHostPage, "main", "main", false},
      {"plugin:window|is_maximized", kHostPage, "main", "main", false},
      {"plugin:event|listen", kHostPage, "main", "main", false},
      {"plugin:opener|open_url", kHostPage, "main", "main", false},
      // A browser page laid over it in the same window, even on the host's origin.
      {"page_alive", kHostPage, "main", browser, false},
      {"browser_show", "https://example.com/", "main", browser, false},
      // The quick window and the panel.
      {"plugin:window|start_dragging", kHostPage, "quick", "quick", true},
      {"plugin:window|internal_toggle_maximize", kHostPage, "quick", "quick", true},
      {"plugin:window|hide", kHostPage, "quick", "quick", true},
      {"host_address", kHostPage, "quick", "quick", true},
      {"download_open", kHostPage, "quick", "quick", true},
      {"browser_show", kHostPage, "quick", "quick", false},
      {"plugin:window|hide", kHostPage, "panel", "panel", true},
      {"plugin:window|start_dragging", kHostPage, "panel", "panel", false},
      {"panel_height", kHostPage, "panel", "panel", true},
      {"panel_open", kHostPage, "panel", "panel", true},
      // Addresses that only look like the host's page or like the shell's own.
      {"page_alive", "http://127.0.0.1:41235/", "main", "main", false},
      {"page_alive", "http://127.0.0.1:41234@evil/", "main", "main", false},
      {"page_alive", "https://127.0.0.1:41234/", "main", "main", false},
      {"page_state", "corvantel-shell://evil/index.html", "main", "main", false},
      {"page_state", "http://localhost/index.html", "main", "main", false},
      {"page_state", "corvantel-shell://localhost@evil/index.html", "main", "main", false},
      {"page_alive", "", "main", "main", false},
  };
  auto authority = authority_with_host_page();
  for (const auto& row : rows) {
    auto result = authority->check_call(row.key, row.address, row.window, row.webview);
    SCOPED_TRACE(std::string(row.key) + " from " + row.address + " in " + row.window + "/" + row.webview);
    if (row.admitted) {
      EXPECT_TRUE(result) << result.error();
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), "Command " + std::string(row.key) + " not allowed by ACL");
    }
  }
}

TEST(PermissionCheck, RetainsBothGrantsOfTheDoublyGrantedKeyAndOnlyFittingOnes) {
  auto authority = authority_with_host_page();
  auto local = authority->admitted_grants("plugin:window|internal_toggle_maximize", kStatusPage, "main", "main");
  ASSERT_TRUE(local);
  EXPECT_EQ(local->size(), 2u);
  auto remote = authority->admitted_grants("plugin:window|internal_toggle_maximize", kHostPage, "main", "main");
  ASSERT_TRUE(remote);
  ASSERT_EQ(remote->size(), 1u);
  EXPECT_EQ(remote->front().context.remote->text(), kOrigin);
  EXPECT_EQ(authority->snapshot().allowed.at("plugin:window|internal_toggle_maximize").size(), 3u);
}

TEST(PermissionCheck, WithoutTheAppManifestLocalPagesCallAppCommandsWithoutAGrant) {
  auto grants = status_page_grants(manifests());
  grants.app_manifest = false;
  EXPECT_TRUE(admit_call(grants, "browser_show", kStatusPage, "main", "main"));
  EXPECT_FALSE(admit_call(grants, "browser_show", kHostPage, "main", "main"));
  EXPECT_FALSE(admit_call(grants, "plugin:window|hide", kStatusPage, "main", "main"));
  grants.app_manifest = true;
  EXPECT_FALSE(admit_call(grants, "browser_show", kStatusPage, "main", "main"));
}

TEST(CapabilityDocuments, AreReadAsJsonOrElseAsToml) {
  const char* toml = R"(
identifier = "tools"
local = false
windows = ["tools-*"]
permissions = ["allow-menu-keys", "core:window:allow-hide"]
[remote]
urls = ["https://tools.example.com/*"]
)";
  auto document = parse_capability_document(toml);
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(document->identifier, "tools");
  EXPECT_FALSE(document->local);
  EXPECT_EQ(document->remote_urls, std::vector<std::string>{"https://tools.example.com/*"});
  EXPECT_EQ(document->windows, std::vector<std::string>{"tools-*"});
  EXPECT_EQ(document->permissions, (std::vector<std::string>{"allow-menu-keys", "core:window:allow-hide"}));

  auto authority = make_permission_authority();
  ASSERT_TRUE(authority->add_capability_document(toml));
  EXPECT_TRUE(authority->check_call("menu_keys", "https://tools.example.com/x", "tools-2", "any"));
  EXPECT_FALSE(authority->check_call("menu_keys", "https://tools.example.com/x", "main", "main"));
  EXPECT_TRUE(authority->check_call("plugin:window|hide", "https://tools.example.com/", "tools-", "x"));

  // Text beyond ASCII (Latin, Cyrillic, kana) in strings and comments reads like any other.
  auto worded = parse_capability_document(
      "# caf\u00e9 \u0451\n"
      "identifier = 'caf\u00e9'\n"
      "description = \"\u0451 \u30ab \u00fc\"\n"
      "windows = [\"main\"]\n"
      "permissions = []\n");
  ASSERT_TRUE(worded) << worded.error();
  EXPECT_EQ(worded->identifier, "caf\u00e9");
  EXPECT_EQ(worded->description, "\u0451 \u30ab \u00fc");
}

TEST(CapabilityDocuments, RefuseBadDocumentsAndLeaveTheTableUnchanged) {
  struct Case {
    const char* name;
    const char* text;
    std::string_view error;  // the error begins with it, after "capability <id>: " when it is named
  };
  const Case cases[] = {
      {"neither format", "{ not json = = ", kErrorDocumentUnreadable},
      {"not an object", "[1,2]", kErrorDocumentNotObject},
      {"no identifier", R"({"windows":["*"],"permissions":[]})", kErrorDocumentMember},
      {"empty identifier", R"({"identifier":"","windows":["*"],"permissions":[]})", kErrorDocumentMember},
      {"no permissions", R"({"identifier":"x","windows":["*"]})", kErrorDocumentMember},
      {"permission not text", R"({"identifier":"x","windows":["*"],"permissions":[{"identifier":"a"}]})",
       kErrorDocumentMember},
      {"windows not a list", R"({"identifier":"x","windows":"*","permissions":[]})", kErrorDocumentMember},
      {"local not a flag", R"({"identifier":"x","local":"yes","windows":["*"],"permissions":[]})",
       kErrorDocumentMember},
      {"remote without list", R"({"identifier":"x","remote":{"urls":"http://a/*"},"windows":["*"],"permissions":[]})",
       kErrorDocumentMember},
      {"no window or webview", R"({"identifier":"x","permissions":["allow-page-state"]})", kErrorNoTarget},
      {"no page at all", R"({"identifier":"x","local":false,"windows":["*"],"permissions":["allow-page-state"]})",
       kErrorNoPage},
      {"bare window permission", R"({"identifier":"x","windows":["*"],"permissions":["allow-browser-show","allow-hide"]})",
       kErrorUnknownPermission},
      {"unknown manifest",
       R"({"identifier":"x","windows":["*"],"permissions":["allow-browser-show","core:nothing:allow-hide"]})",
       kErrorUnknownManifest},
      {"pattern with user info",
       R"({"identifier":"x","local":false,"remote":{"urls":["http://127.0.0.1:41234@evil/*"]},"windows":["*"],"permissions":["allow-browser-show"]})",
       kErrorPatternUserInfo},
      {"pattern with groups",
       R"({"identifier":"x","local":false,"remote":{"urls":["http://127.0.0.1/:id"]},"windows":["*"],"permissions":["allow-browser-show"]})",
       kErrorPatternBadPath},
  };
  auto authority = make_permission_authority();
  const auto before = authority->snapshot();
  for (const auto& c : cases) {
    auto added = authority->add_capability_document(c.text);
    ASSERT_FALSE(added) << c.name;
    auto error = added.error();
    if (error.starts_with("capability x: ")) error.erase(0, std::string("capability x: ").size());
    EXPECT_TRUE(error.starts_with(c.error)) << c.name << ": " << added.error();
  }
  const auto after = authority->snapshot();
  EXPECT_EQ(after.allowed.size(), before.allowed.size());
  EXPECT_FALSE(authority->check_call("browser_show", kStatusPage, "main", "main"));
}

TEST(CapabilityDocuments, ALocalDenyRefusesLocalPagesEverywhereButLeavesRemoteAllowsInForce) {
  auto authority = authority_with_host_page();
  ASSERT_TRUE(authority->add_capability_document(
      R"({"identifier":"deny-state","local":true,"windows":["only-this-window"],"permissions":["deny-page-state","deny-page-alive"]})"));
  for (const char* window : {"main", "quick", "only-this-window"}) {
    auto refused = authority->check_call("page_state", kStatusPage, window, window);
    ASSERT_FALSE(refused) << window;
    EXPECT_EQ(refused.error(), "Command page_state not allowed by ACL");
  }
  EXPECT_FALSE(authority->check_call("page_alive", kStatusPage, "main", "main"));
  EXPECT_TRUE(authority->check_call("page_alive", kHostPage, "main", "main"));
  EXPECT_TRUE(authority->check_call("show_log", kStatusPage, "main", "main"));
}

TEST(CapabilityDocuments, ScopeValuesGoToTheManifestOrToTheCommandsTheyCameWith) {
  ResolvedGrants grants;
  CapabilityDocument opener;
  opener.identifier = "open-links";
  opener.windows = {"main"};
  opener.permissions = {"opener:default"};
  ASSERT_TRUE(add_capability(grants, opener, manifests()));
  EXPECT_TRUE(grants.allowed.contains("plugin:opener|open_url"));
  EXPECT_TRUE(grants.allowed.contains("plugin:opener|reveal_item_in_dir"));
  EXPECT_FALSE(grants.allowed.contains("plugin:opener|open_path"));
  ASSERT_TRUE(grants.global_scopes.contains("opener"));
  EXPECT_EQ(grants.global_scopes.at("opener").allowed.size(), 4u);
  EXPECT_TRUE(grants.command_scopes.empty());

  // A hand-made permission that names a command and carries scope values scopes that command.
  ManifestMap scoped;
  auto& manifest = scoped["files"];
  manifest.key = "files";
  auto& permission = manifest.permissions["allow-read-home"];
  permission.identifier = "allow-read-home";
  permission.allowed_commands = {"read"};
  permission.allowed_scope = std::vector<nlohmann::json>{{{"path", "$HOME/*"}}};
  CapabilityDocument reader;
  reader.identifier = "reader";
  reader.windows = {"*"};
  reader.permissions = {"files:allow-read-home", "files:allow-read-home"};
  ResolvedGrants scoped_grants;
  ASSERT_TRUE(add_capability(scoped_grants, reader, scoped));
  const auto& list = scoped_grants.allowed.at("plugin:files|read");
  ASSERT_EQ(list.size(), 2u);
  ASSERT_TRUE(list[0].scope_id && list[1].scope_id);
  EXPECT_NE(*list[0].scope_id, *list[1].scope_id);
  EXPECT_EQ(scoped_grants.command_scopes.size(), 2u);
  EXPECT_EQ(scoped_grants.command_scopes.at(*list[0].scope_id).allowed.front()["path"], "$HOME/*");
}

}  // namespace
}  // namespace corvantel::context
