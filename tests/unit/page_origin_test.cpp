#include "hosts/page_origin.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "context/permission_authority.hpp"

namespace corvantel::hosts {
namespace {

constexpr const char* kHostPage = "http://127.0.0.1:41234/app?token=abc";
constexpr const char* kPattern = "http://127.0.0.1:41234/*";

// The 35 commands of the app page, written out apart from the template.
const std::vector<std::string> kAppPageCommands = {
    "allow-host-address", "allow-download-open", "allow-pick-folder-for-app", "allow-pick-folder-path",
    "allow-appearance-get", "allow-appearance-set", "allow-language-get", "allow-language-set",
    "allow-menu-words", "allow-menu-keys", "allow-window-title", "allow-first-run-window",
    "allow-update-state", "allow-update-later", "allow-update-apply", "allow-join-take",
    "allow-connect-take", "allow-browser-show", "allow-browser-place", "allow-browser-hide",
    "allow-browser-close", "allow-browser-close-all", "allow-browser-tabs", "allow-browser-tab-open",
    "allow-browser-tab-select", "allow-browser-tab-close", "allow-browser-media", "allow-browser-media-key",
    "allow-browser-media-names", "allow-browser-media-resumed", "allow-browser-media-accounts",
    "allow-browser-media-sign-out", "allow-permissions-list", "allow-permissions-ask", "allow-page-alive"};

// "allow-browser-media-sign-out" -> "browser_media_sign_out"
std::string command_key(std::string permission) {
  permission.erase(0, std::string("allow-").size());
  for (auto& ch : permission) {
    if (ch == '-') ch = '_';
  }
  return permission;
}

TEST(PageCapabilities, OriginPatternIsTheSerialisedOriginAndAStar) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"http://127.0.0.1:41234/app?token=abc#x", "http://127.0.0.1:41234/*"},
      {"http://127.0.0.1:80/", "http://127.0.0.1/*"},
      {"https://Example.COM:8443/a", "https://example.com:8443/*"},
      {"data:text/html,hello", std::nullopt},
      {"about:blank", std::nullopt},
      {"file:///tmp/x.html", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [address, pattern] : cases) EXPECT_EQ(origin_pattern(address), pattern) << address;
}

TEST(PageCapabilities, TheFourDocumentsAreTheTemplatesBoundToOneOrigin) {
  struct Expected {
    std::string identifier;
    std::string target;  // "windows" or "webviews"
    std::vector<std::string> labels;
    std::vector<std::string> permissions;
    std::optional<std::string> description;
  };
  const Expected expected[] = {
      {"app-page", "windows", {"main", "quick"},
       {"core:window:allow-start-dragging", "core:window:allow-internal-toggle-maximize"},
       "The host's app page in a folder window or the quick window may move the window from its see-through title "
       "bar (and zoom it on a double click), and nothing else."},
      {"app-page-commands", "webviews", {"main"}, kAppPageCommands, std::nullopt},
      {"panel-page", "windows", {"panel"},
       {"core:window:allow-hide", "allow-panel-height", "allow-panel-open", "allow-host-address"},
       "The app page in the menu bar's panel may hide that window (Esc), fit it, open the app, and ask its host's "
       "current address after the host started again."},
      {"quick-page", "windows", {"quick"}, {"core:window:allow-hide", "allow-host-address", "allow-download-open"},
       "The app page in the quick window may also hide that window (Esc), and ask its host's current address after "
       "the host started again."},
  };
  auto documents = page_capability_documents(kPattern);
  ASSERT_EQ(documents.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& e = expected[i];
    SCOPED_TRACE(e.identifier);
    EXPECT_EQ(documents[i].find('\n'), std::string::npos) << "compact JSON";
    auto doc = nlohmann::json::parse(documents[i]);
    EXPECT_EQ(doc["identifier"], e.identifier + "@" + kPattern);
    EXPECT_EQ(doc["local"], false);
    EXPECT_EQ(doc["remote"], nlohmann::json({{"urls", {kPattern}}}));
    EXPECT_FALSE(doc.contains("$schema"));
    EXPECT_EQ(doc[e.target], nlohmann::json(e.labels));
    EXPECT_FALSE(doc.contains(e.target == "windows" ? "webviews" : "windows"));
    EXPECT_EQ(doc["permissions"], nlohmann::json(e.permissions));
    ASSERT_TRUE(doc["description"].is_string());
    if (e.description) {
      EXPECT_EQ(doc["description"], *e.description);
    }
    EXPECT_EQ(doc.size(), 6u) << doc.dump();
  }
}

class PageCapabilitiesThroughTheAuthority : public testing::Test {
 protected:
  Allowed allowed;
  std::shared_ptr<context::PermissionAuthority> authority = context::make_permission_authority();
  std::vector<std::string> added;
  AddCapabilityDocument add = [this](std::string_view document) {
    added.emplace_back(document);
    return authority->add_capability_document(document);
  };
  bool admits(const std::string& key, const std::string& address, const std::string& window,
              const std::string& webview) {
    return authority->check_call(key, address, window, webview).has_value();
  }
};

TEST_F(PageCapabilitiesThroughTheAuthority, TheHostsOriginMayCallItsCommandsAndNothingElseMay) {
  allow_page_origin(allowed, add, kHostPage);
  ASSERT_EQ(added.size(), 4u);
  const std::string other_port = "http://127.0.0.1:41235/app";
  for (const auto& permission : kAppPageCommands) {
    auto key = command_key(permission);
    EXPECT_TRUE(admits(key, kHostPage, "main", "main")) << key;
    EXPECT_TRUE(admits(key, "http://127.0.0.1:41234/other/path", "main", "main")) << key;
    EXPECT_FALSE(admits(key, other_port, "main", "main")) << key << " from another port";
    EXPECT_FALSE(admits(key, kHostPage, "main", "browser-1")) << key << " from a browser page in the window";
  }
  struct Case {
    const char* key;
    const char* window;
    const char* webview;
    bool admitted;
  };
  const Case cases[] = {
      {"plugin:window|start_dragging", "main", "main", true},
      {"plugin:window|internal_toggle_maximize", "quick", "quick", true},
      {"plugin:window|hide", "main", "main", false},
      {"plugin:window|hide", "panel", "panel", true},
      {"panel_height", "panel", "panel", true},
      {"panel_open", "panel", "panel", true},
      {"host_address", "panel", "panel", true},
      {"host_address", "quick", "quick", true},
      {"download_open", "quick", "quick", true},
      {"plugin:window|hide", "quick", "quick", true},
      {"browser_show", "quick", "quick", false},
      {"page_state", "main", "main", false},
      {"restart_host", "main", "main", false},
      {"show_log", "main", "main", false},
      {"choose_folder", "main", "main", false},
      {"open_recent", "main", "main", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(admits(c.key, kHostPage, c.window, c.webview), c.admitted) << c.key << " in " << c.window;
    EXPECT_FALSE(admits(c.key, other_port, c.window, c.webview)) << c.key << " from another port in " << c.window;
  }
}

TEST_F(PageCapabilitiesThroughTheAuthority, EachOriginIsGrantedOnce) {
  allow_page_origin(allowed, add, kHostPage);
  allow_page_origin(allowed, add, "http://127.0.0.1:41234/?token=other");
  EXPECT_EQ(added.size(), 4u) << "another path or token of the same origin changes nothing";
  EXPECT_EQ(authority->snapshot().allowed.at("page_alive").size(), 2u) << "the status page's and this origin's";

  allow_page_origin(allowed, add, "http://127.0.0.1:41235/");
  EXPECT_EQ(added.size(), 8u);
  EXPECT_TRUE(admits("page_alive", "http://127.0.0.1:41235/x", "main", "main"));
  EXPECT_TRUE(admits("page_alive", kHostPage, "main", "main")) << "the old origin keeps its grants";
  EXPECT_EQ(allowed.origins, (std::set<std::string>{kPattern, "http://127.0.0.1:41235/*"}));
}

TEST_F(PageCapabilitiesThroughTheAuthority, HostsAnnouncingOneOriginTogetherGrantItOnce) {
  std::vector<std::thread> hosts;
  for (int i = 0; i < 4; ++i) hosts.emplace_back([&] { allow_page_origin(allowed, add, kHostPage); });
  for (auto& t : hosts) t.join();
  EXPECT_EQ(added.size(), 4u);
}

TEST_F(PageCapabilitiesThroughTheAuthority, AnOpaqueOriginRegistersAndPrintsNothing) {
  testing::internal::CaptureStderr();
  allow_page_origin(allowed, add, "data:text/html,<p>hi</p>");
  allow_page_origin(allowed, add, "about:blank");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(added.empty());
  EXPECT_TRUE(allowed.origins.empty());
}

TEST(PageCapabilities, ARefusedDocumentIsReportedAndTheOthersAreStillAdded) {
  Allowed allowed;
  std::vector<std::string> identifiers;
  AddCapabilityDocument add = [&](std::string_view document) -> Result<void> {
    auto id = nlohmann::json::parse(document)["identifier"].get<std::string>();
    identifiers.push_back(id);
    if (id.starts_with("app-page-commands@")) return std::unexpected(std::string("unknown permission allow-x"));
    return {};
  };
  testing::internal::CaptureStderr();
  allow_page_origin(allowed, add, kHostPage);
  auto printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "corvantel: the app page's capability for http://127.0.0.1:41234/*: unknown permission allow-x\n");
  EXPECT_EQ(identifiers, (std::vector<std::string>{std::string("app-page@") + kPattern,
                                                   std::string("app-page-commands@") + kPattern,
                                                   std::string("panel-page@") + kPattern,
                                                   std::string("quick-page@") + kPattern}));
  testing::internal::CaptureStderr();
  allow_page_origin(allowed, add, kHostPage);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the refused document is not tried again";
  EXPECT_EQ(identifiers.size(), 4u);
}

}  // namespace
}  // namespace corvantel::hosts
