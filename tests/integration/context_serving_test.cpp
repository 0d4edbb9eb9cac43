// Pages served from embedded assets under the configured content security policy, in real WebKit
// webviews in this test process: what the policy admits and what it refuses.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>

#include "context/serve_asset.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/gtk_window_shell.hpp"
#include "platform/main_thread.hpp"
#include "platform/web_context.hpp"
#include "support/asset_table.hpp"
#include "support/display.hpp"
#include "support/webview.hpp"

namespace corvantel::context {
namespace {

using namespace std::chrono_literals;

constexpr const char* kScheme = "corvantel-csp-test";

// The page's script as it was when the page was hashed, and as it stands after a change.
constexpr const char* kHashedScript = "window.__ran = 'hashed';";
constexpr const char* kChangedScript = "window.__ran = 'changed';";

class ContextServing : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    platform::bind_main_thread();
    table = new test::AssetTable();
    table->add("/index.html", std::string("<!doctype html><title>hashed</title><script>") + kHashedScript + "</script>");
    table->add("/changed.html", std::string("<!doctype html><title>changed</title><script>") + kChangedScript +
                                    "</script>");
    table->set_hashes("/changed.html", {csp_script_hash(kHashedScript)});
    table->add("/styled.html",
               "<!doctype html><title>styled</title>"
               "<style nonce=\"__CORVANTEL_STYLE_NONCE__\">body { color: rgb(1, 2, 3); }</style>"
               "<style>p { color: rgb(200, 0, 0); }</style><p id=\"p\">text</p>");
    config = new AppConfiguration(build_app_configuration(""));
    assets = new EmbeddedAssets(table->assets());
    platform::register_scheme(kScheme, [](const platform::SchemeRequest& request) {
      return serve_asset(*config, *assets, request.path);
    });
  }

  platform::GtkWindowShell shell;
  bool loaded = false;

  void open(const std::string& path) {
    platform::WindowSpec spec;
    spec.label = "main";
    spec.title = "Serving";
    spec.url = std::string(kScheme) + "://localhost" + path;
    spec.on_load = [this](const std::string&, platform::LoadEvent event, const std::string&) {
      if (event == platform::LoadEvent::Finished) loaded = true;
    };
    ASSERT_TRUE(shell.create_window(spec));
    ASSERT_TRUE(test::pump_until([&] { return loaded; }, 30s)) << path;
  }

  // Evaluates `script` in the page and returns its value as text.
  std::string evaluate(const std::string& script) {
    auto result = test::evaluate_script(shell.webview_widget("main"), script);
    EXPECT_TRUE(result.ok || result.value != "no answer in time") << script;
    return result.ok ? result.value : "error: " + result.value;
  }

  static inline test::AssetTable* table = nullptr;
  static inline AppConfiguration* config = nullptr;
  static inline EmbeddedAssets* assets = nullptr;
};

TEST_F(ContextServing, AHashedInlineScriptRunsAndAChangedOneDoesNot) {
  open("/index.html");
  EXPECT_EQ(evaluate("document.title"), "hashed");
  EXPECT_EQ(evaluate("String(window.__ran)"), "hashed");

  shell.close("main");
  ASSERT_TRUE(test::pump_until([&] { return !shell.has_window("main"); }, 10s));
  loaded = false;
  open("/changed.html");
  EXPECT_EQ(evaluate("document.title"), "changed") << "the page itself loaded";
  EXPECT_EQ(evaluate("String(window.__ran)"), "undefined") << "a script whose hash is not admitted must not run";
}

TEST_F(ContextServing, TheStyleWithTheLoadsNonceAppliesAndAnUnmarkedStyleDoesNot) {
  open("/styled.html");
  EXPECT_EQ(evaluate("getComputedStyle(document.body).color"), "rgb(1, 2, 3)");
  EXPECT_EQ(evaluate("getComputedStyle(document.getElementById('p')).color"), "rgb(1, 2, 3)")
      << "the style without the nonce was refused, so the paragraph inherits the body's colour";
}

// A tiny HTTP server on loopback that counts the requests that reach it.
struct CountingServer {
  platform::GObjectPtr<SoupServer> server{soup_server_new(nullptr, nullptr)};
  std::atomic<int> hits = 0;
  std::string origin;

  CountingServer() {
    soup_server_add_handler(
        server.get(), nullptr,
        [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
          ++static_cast<CountingServer*>(data)->hits;
          soup_server_message_set_status(message, 200, nullptr);
          soup_message_headers_append(soup_server_message_get_response_headers(message),
                                      "Access-Control-Allow-Origin", "*");
          soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY, "reached", 7);
        },
        this, nullptr);
    GError* error = nullptr;
    EXPECT_TRUE(soup_server_listen_local(server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error))
        << (error ? error->message : "");
    GSList* uris = soup_server_get_uris(server.get());
    if (uris) {
      char* text = g_uri_to_string(static_cast<GUri*>(uris->data));
      origin = text;
      g_free(text);
      if (origin.ends_with('/')) origin.pop_back();
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
};

TEST_F(ContextServing, AFetchToAnotherOriginIsRefusedBeforeItLeavesThePage) {
  CountingServer server;
  ASSERT_FALSE(server.origin.empty());
  open("/index.html");
  evaluate(
      "window.__violations = [];"
      "document.addEventListener('securitypolicyviolation', e => window.__violations.push(e.effectiveDirective));"
      "fetch('" + server.origin + "/x').then(() => { window.__fetch = 'loaded'; }, () => { window.__fetch = 'refused'; });"
      "'started'");
  ASSERT_TRUE(test::pump_until([&] { return evaluate("String(window.__fetch)") != "undefined"; }, 10s));
  EXPECT_EQ(evaluate("window.__fetch"), "refused");
  EXPECT_EQ(evaluate("window.__violations.join(',')"), "connect-src");
  EXPECT_EQ(server.hits.load(), 0) << "the request must never reach the other origin";
}

}  // namespace
}  // namespace corvantel::context
