// The GTK window shell with real WebKit webviews, in this test process.

#include "platform/gtk_window_shell.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <thread>

#include "platform/main_thread.hpp"
#include "platform/web_context.hpp"
#include "support/display.hpp"

namespace corvantel::platform {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTestScheme = "corvantel-test";

class GtkWindowShellTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    bind_main_thread();
    register_scheme(kTestScheme, [](const SchemeRequest& request) -> SchemeResponse {
      if (request.path == "/page.html") {
        return {200, "text/html", "<!doctype html><title>first</title><p>page</p>", {}};
      }
      return {404, "text/plain", "missing", {}};
    });
  }

  GtkWindowShell shell;
  std::vector<std::pair<LoadEvent, std::string>> loads;

  WindowSpec spec(const std::string& label) {
    WindowSpec s;
    s.label = label;
    s.title = "Test " + label;
    s.url = std::string(kTestScheme) + "://localhost/page.html";
    s.init_scripts = {"window.__initRan = (window.__initRan || 0) + 1;"};
    s.on_load = [this](const std::string&, LoadEvent e, const std::string& url) { loads.emplace_back(e, url); };
    return s;
  }

  bool finished() const {
    for (auto& [e, url] : loads)
      if (e == LoadEvent::Finished) return true;
    return false;
  }

  // Evaluates `script` and waits for its string result (main thread).
  std::string evaluate(const std::string& label, const std::string& script) {
    struct Out {
      bool done = false;
      std::string value;
    } out;
    webkit_web_view_evaluate_javascript(
        shell.webview_widget(label), script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          auto* o = static_cast<Out*>(data);
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
          if (value) {
            char* text = jsc_value_to_string(value);
            o->value = text ? text : "";
            g_free(text);
            g_object_unref(value);
          }
          o->done = true;
        },
        &out);
    test::pump_until([&] { return out.done; }, 10s);
    return out.value;
  }
};

TEST_F(GtkWindowShellTest, CreatesALabelledWindowThatLoadsFromACustomSchemeWithInitScripts) {
  ASSERT_TRUE(shell.create_window(spec("main")));
  EXPECT_FALSE(shell.create_window(spec("main"))) << "a second window of one label must be refused";
  ASSERT_TRUE(test::pump_until([&] { return finished(); }, 30s));

  EXPECT_EQ(shell.webview_url("main"), std::string(kTestScheme) + "://localhost/page.html");
  EXPECT_EQ(evaluate("main", "String(window.__initRan)"), "1");
  EXPECT_EQ(evaluate("main", "document.title"), "first");
  EXPECT_FALSE(shell.webview_url("other").has_value());
}

TEST_F(GtkWindowShellTest, AddressMirrorIsReadableFromAnotherThreadAfterNavigation) {
  ASSERT_TRUE(shell.create_window(spec("main")));
  ASSERT_TRUE(test::pump_until([&] { return finished(); }, 30s));
  loads.clear();
  shell.navigate("main", std::string(kTestScheme) + "://localhost/page.html#moved");
  ASSERT_TRUE(test::pump_until(
      [&] { return shell.webview_url("main") == std::string(kTestScheme) + "://localhost/page.html#moved"; }, 30s));

  std::optional<std::string> seen;
  std::thread reader([&] { seen = shell.webview_url("main"); });
  reader.join();
  EXPECT_EQ(seen, std::string(kTestScheme) + "://localhost/page.html#moved");
}

TEST_F(GtkWindowShellTest, RequestsForMissingWindowsDoNothingAndCloseForgetsTheLabel) {
  shell.eval("nobody", "1");
  shell.show("nobody");
  shell.set_background("nobody", "#FFFFFF");
  ASSERT_TRUE(shell.create_window(spec("main")));
  std::vector<std::string> gone;
  shell.set_on_window_gone([&](const std::string& label) { gone.push_back(label); });
  shell.close("main");
  ASSERT_TRUE(test::pump_until([&] { return !shell.has_window("main"); }, 10s));
  EXPECT_EQ(gone, std::vector<std::string>{"main"});
  EXPECT_TRUE(shell.window_labels().empty());
}

TEST_F(GtkWindowShellTest, EvalFromAnotherThreadReachesThePage) {
  ASSERT_TRUE(shell.create_window(spec("main")));
  ASSERT_TRUE(test::pump_until([&] { return finished(); }, 30s));
  std::thread worker([&] { shell.eval("main", "document.title = 'changed'"); });
  worker.join();
  ASSERT_TRUE(test::pump_until([&] { return evaluate("main", "document.title") == "changed"; }, 10s));
}

}  // namespace
}  // namespace corvantel::platform
