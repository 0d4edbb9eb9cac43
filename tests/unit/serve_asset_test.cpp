#include "context/serve_asset.hpp"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "support/asset_table.hpp"

namespace corvantel::context {
namespace {

constexpr const char* kStatusPage =
    "<!doctype html><style nonce=\"__CORVANTEL_STYLE_NONCE__\">p{}</style><p>status</p><script>start()</script>";

// Directive name → sources, from a header value.
std::map<std::string, std::vector<std::string>> directives_of(const std::string& policy) {
  std::map<std::string, std::vector<std::string>> out;
  std::regex directive("\\s*([^;]+)");
  for (std::sregex_iterator it(policy.begin(), policy.end(), directive), end; it != end; ++it) {
    std::istringstream words((*it)[1].str());
    std::string name, source;
    words >> name;
    EXPECT_FALSE(out.contains(name)) << "directive twice: " << name;
    auto& sources = out[name];
    while (words >> source) sources.push_back(source);
  }
  return out;
}

std::optional<std::string> csp_of(const platform::SchemeResponse& response) {
  std::optional<std::string> found;
  for (const auto& [name, value] : response.headers) {
    if (name != kCspHeader) continue;
    EXPECT_FALSE(found.has_value()) << "one policy header";
    found = value;
  }
  return found;
}

std::string style_nonce_in(const std::string& body) {
  std::smatch match;
  return std::regex_search(body, match, std::regex("<style nonce=\"([0-9]+)\">")) ? match[1].str() : "";
}

class ServeAsset : public testing::Test {
 protected:
  ServeAsset() {
    table.add("/index.html", kStatusPage);
    table.add("/app.js", "app()");
    table.add("/docs/guide.html", "<p>guide</p>");
    table.add("/docs/index.html", "<p>docs</p>");
    table.add("/caf\xC3\xA9 menu.txt", "menu");
    table.add_stored("/broken.html", "not brotli");
  }

  platform::SchemeResponse serve(std::string_view path) {
    return serve_asset(config, table.assets(), path, [this] { return ++counter; });
  }

  test::AssetTable table;
  AppConfiguration config = build_app_configuration("");
  std::uint64_t counter = 1000;
};

TEST_F(ServeAsset, PathsFallBackToTheirPageThenToTheStatusPage) {
  struct Case {
    const char* path;
    int status;
    const char* body_contains;
    const char* media_type;
  };
  const Case cases[] = {
      {"/", 200, "status", "text/html"},
      {"", 200, "status", "text/html"},
      {"/index.html", 200, "status", "text/html"},
      {"/index.html/", 200, "status", "text/html"},
      {"/app.js", 200, "app()", "text/javascript"},
      {"/docs/guide", 200, "guide", "text/html"},
      {"/docs", 200, "docs", "text/html"},
      {"/docs/", 200, "docs", "text/html"},
      {"/caf%C3%A9%20menu.txt", 200, "menu", "text/plain"},
      {"/nothing/here", 200, "status", "text/html"},
      {"/broken.html", 200, "status", "text/html"},
      {"/100%", 200, "status", "text/html"},
      {"/%zz", 200, "status", "text/html"},
      {"/%FF", 400, "bad request path", "text/plain; charset=utf-8"},
      {"/%C0%AF", 400, "bad request path", "text/plain; charset=utf-8"},
      {"/%ED%A0%80", 400, "bad request path", "text/plain; charset=utf-8"},
  };
  for (const auto& c : cases) {
    auto response = serve(c.path);
    EXPECT_EQ(response.status, c.status) << c.path;
    EXPECT_NE(response.body.find(c.body_contains), std::string::npos) << c.path << " answered " << response.body;
    EXPECT_EQ(response.content_type, c.media_type) << c.path;
  }
}

TEST_F(ServeAsset, TheStatusPageGetsItsScriptHashAndAFilledStyleNonce) {
  auto response = serve("/index.html");
  auto policy = csp_of(response);
  ASSERT_TRUE(policy.has_value());
  auto directives = directives_of(*policy);

  const std::string nonce = style_nonce_in(response.body);
  ASSERT_FALSE(nonce.empty()) << response.body;
  EXPECT_EQ(response.body.find(kStyleNoncePlaceholder), std::string::npos);
  EXPECT_EQ(directives["style-src"], (std::vector<std::string>{"'self'", "'nonce-" + nonce + "'"}));
  EXPECT_EQ(directives["script-src"], (std::vector<std::string>{"'self'", csp_script_hash("start()")}))
      << "no script nonce: the page has no script placeholder";

  // Every other directive is the configured one.
  auto configured = directives_of(*config.app.content_security_policy);
  EXPECT_EQ(configured.size(), 9u);
  for (const auto& [name, sources] : configured) {
    if (name == "script-src" || name == "style-src") continue;
    EXPECT_EQ(directives[name], sources) << name;
  }
  EXPECT_EQ(directives.size(), configured.size());
}

TEST_F(ServeAsset, EveryPageServedAsAFallbackGetsThePolicyAndItsNonce) {
  for (const char* path : {"/", "/index.html/", "/nothing/here", "/broken.html", "/docs/guide"}) {
    auto response = serve(path);
    auto policy = csp_of(response);
    ASSERT_TRUE(policy.has_value()) << path;
    if (response.body.find("status") == std::string::npos) continue;
    const std::string nonce = style_nonce_in(response.body);
    EXPECT_FALSE(nonce.empty()) << path;
    EXPECT_NE(policy->find("'nonce-" + nonce + "'"), std::string::npos) << path;
    EXPECT_NE(policy->find(csp_script_hash("start()")), std::string::npos) << path;
  }
  EXPECT_FALSE(csp_of(serve("/app.js")).has_value()) << "only HTML answers carry the policy";
}

TEST_F(ServeAsset, TwoLoadsGetDifferentNoncesFromTheRandomSource) {
  auto load = [&] { return serve_asset(config, table.assets(), "/index.html"); };
  std::set<std::string> nonces;
  for (int i = 0; i < 8; ++i) nonces.insert(style_nonce_in(load().body));
  EXPECT_EQ(nonces.size(), 8u);
  EXPECT_FALSE(nonces.contains(""));
}

TEST_F(ServeAsset, EachScriptPlaceholderGetsItsOwnNonceBeforeTheHashes) {
  table.add("/two.html",
            "<script nonce=\"__CORVANTEL_SCRIPT_NONCE__\">a()</script>"
            "<script nonce=\"__CORVANTEL_SCRIPT_NONCE__\">b()</script><script>c()</script>");
  config.app.content_security_policy = "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'";
  auto response = serve("/two.html");
  EXPECT_NE(response.body.find("nonce=\"1001\">a()"), std::string::npos) << response.body;
  EXPECT_NE(response.body.find("nonce=\"1002\">b()"), std::string::npos) << response.body;
  auto directives = directives_of(csp_of(response).value());
  EXPECT_EQ(directives["script-src"],
            (std::vector<std::string>{"'self'", "'wasm-unsafe-eval'", "'nonce-1001'", "'nonce-1002'",
                                      csp_script_hash("a()"), csp_script_hash("b()"), csp_script_hash("c()")}));
  EXPECT_FALSE(directives.contains("style-src")) << "no style placeholder, no style-src added";
}

TEST_F(ServeAsset, PolicyEdgesMissingDirectivesKeptDirectivesAndNoPolicy) {
  // A policy without the directives gains them with 'self'.
  config.app.content_security_policy = "default-src 'self'";
  auto directives = directives_of(csp_of(serve("/")).value());
  EXPECT_EQ(directives["style-src"], (std::vector<std::string>{"'self'", "'nonce-1001'"}));
  EXPECT_EQ(directives["script-src"], (std::vector<std::string>{"'self'", csp_script_hash("start()")}));

  // A directive the configuration keeps as written is left alone, and its placeholder unfilled.
  config.app.content_security_policy = std::string(kContentSecurityPolicy);
  config.app.csp_directives_kept_as_written = {"style-src"};
  auto kept = serve("/");
  EXPECT_EQ(directives_of(csp_of(kept).value())["style-src"], std::vector<std::string>{"'self'"});
  EXPECT_NE(kept.body.find(kStyleNoncePlaceholder), std::string::npos);

  // Without a policy: no header, the page as stored.
  config.app.content_security_policy.reset();
  auto plain = serve("/");
  EXPECT_FALSE(csp_of(plain).has_value());
  EXPECT_EQ(plain.body, kStatusPage);
}

TEST(ServeAssetWithoutStatusPage, PathsWithoutAFileFail) {
  test::AssetTable table;
  table.add("/app.js", "app()");
  auto config = build_app_configuration("");
  EXPECT_EQ(serve_asset(config, table.assets(), "/app.js").status, 200);
  for (const char* path : {"/", "/index.html", "/missing"}) {
    auto response = serve_asset(config, table.assets(), path);
    EXPECT_EQ(response.status, 404) << path;
    EXPECT_EQ(response.body, kAssetNotFound) << path;
  }
}

}  // namespace
}  // namespace corvantel::context
