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
#include "support/webview.hpp"
#include "support/temp_home.hpp"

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
      if (request.path == "/second.html") return {200, "text/html", "<!doctype html><title>second</title>", {}};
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
    auto result = test::evaluate_script(shell.webview_widget(label), script);
    return result.ok ? result.value : std::string();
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

TEST_F(GtkWindowShellTest, FocusChangesAreReportedAndAnsweredFromAnyThread) {
  ASSERT_TRUE(shell.create_window(spec("main")));
  ASSERT_TRUE(shell.create_window(spec("other")));
  std::vector<std::pair<std::string, bool>> seen;
  shell.set_on_window_focus([&](const std::string& label, bool gained) { seen.emplace_back(label, gained); });
  // A synthetic focus change, since the test display has no window manager to hand out focus.
  // The X server may still move the real focus while the loop runs, so each check follows its
  // event without the loop running in between.
  auto send_focus = [&](const std::string& label, bool in) {
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    GtkWidget* window = shell.window_widget(label);
    event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->focus_change.in = in;
    gtk_widget_send_focus_change(window, event);
    gdk_event_free(event);
  };

  send_focus("other", false);
  send_focus("main", true);
  EXPECT_EQ(seen.back(), (std::pair<std::string, bool>{"main", true}));
  EXPECT_TRUE(shell.has_focus("main"));
  EXPECT_FALSE(shell.has_focus("other"));
  send_focus("main", false);
  EXPECT_EQ(seen.back(), (std::pair<std::string, bool>{"main", false}));
  EXPECT_FALSE(shell.has_focus("main"));

  // From another thread the question is a round trip through the main loop.
  std::atomic<int> answers{0};
  std::atomic<bool> missing_focused{true};
  std::thread worker([&] {
    missing_focused = shell.has_focus("missing");
    shell.has_focus("main");
    answers = 2;
  });
  EXPECT_TRUE(test::pump_until([&] { return answers.load() == 2; }, 5s));
  worker.join();
  EXPECT_FALSE(missing_focused.load());
}

TEST_F(GtkWindowShellTest, EvalFromAnotherThreadReachesThePage) {
  ASSERT_TRUE(shell.create_window(spec("main")));
  ASSERT_TRUE(test::pump_until([&] { return finished(); }, 30s));
  std::thread worker([&] { shell.eval("main", "document.title = 'changed'"); });
  worker.join();
  ASSERT_TRUE(test::pump_until([&] { return evaluate("main", "document.title") == "changed"; }, 10s));
}

TEST_F(GtkWindowShellTest, NavigationAndNewWindowHandlersDecideWhatThePageMayOpen) {
  std::vector<std::string> asked, new_windows;
  auto s = spec("main");
  s.on_navigation = [&](const std::string& label, const std::string& url, bool) {
    asked.push_back(label + " " + url);
    return url.find("second") == std::string::npos;  // refuse the second page
  };
  s.on_new_window = [&](const std::string& label, const std::string& url, bool) { new_windows.push_back(label + " " + url); };
  ASSERT_TRUE(shell.create_window(s));
  ASSERT_TRUE(test::pump_until([&] { return finished(); }, 30s));
  const std::string base = std::string(kTestScheme) + "://localhost/";
  // Scripts may ask for windows without a click here, as a page's own links would.
  g_object_set(webkit_web_view_get_settings(shell.webview_widget("main")), "javascript-can-open-windows-automatically",
               TRUE, nullptr);

  EXPECT_EQ(evaluate("main", "String(window.open('" + base + "page.html#popup'))"), "null");
  ASSERT_TRUE(test::pump_until([&] { return !new_windows.empty(); }, 10s));
  EXPECT_EQ(new_windows, std::vector<std::string>{"main " + base + "page.html#popup"});
  EXPECT_EQ(shell.window_labels().size(), 1u) << "no window is ever opened for a page";

  evaluate("main", "location.href = '" + base + "second.html'; 'ok'");
  ASSERT_TRUE(test::pump_until([&] { return asked.size() >= 2; }, 10s));
  EXPECT_EQ(asked.back(), "main " + base + "second.html");
  // Nothing can be waited for when a navigation is refused: give a wrongly allowed one time to show.
  test::pump_until([] { return false; }, 300ms);
  EXPECT_EQ(evaluate("main", "document.title"), "first") << "a refused navigation leaves the page";
}

TEST_F(GtkWindowShellTest, DownloadsAreReportedToTheWebviewThatStartedThem) {
  test::TempHome home;
  home.apply();
  std::vector<std::string> events;
  auto s = spec("main");
  s.on_download = [&](const std::string& label, const DownloadEvent& event) {
    const char* kind = event.kind == DownloadEvent::Kind::Started    ? "started"
                       : event.kind == DownloadEvent::Kind::Finished ? "finished"
                                                                     : "failed";
    events.push_back(label + " " + kind + " " + event.url);
  };
  ASSERT_TRUE(shell.create_window(s));
  ASSERT_TRUE(test::pump_until([&] { return finished(); }, 30s));
  const std::string url = "data:text/plain,downloaded";
  WebKitDownload* download = webkit_web_view_download_uri(shell.webview_widget("main"), url.c_str());
  static std::string destination;
  destination = "file://" + (home.root() / "file.txt").string();
  g_signal_connect(download, "decide-destination", G_CALLBACK(+[](WebKitDownload* d, gchar*, gpointer) -> gboolean {
                     webkit_download_set_destination(d, destination.c_str());
                     return TRUE;
                   }),
                   nullptr);
  ASSERT_TRUE(test::pump_until([&] { return events.size() >= 2; }, 20s)) << testing::PrintToString(events);
  EXPECT_EQ(events, (std::vector<std::string>{"main started " + url, "main finished " + url}));
  EXPECT_EQ(test::read_file(home.root() / "file.txt"), "downloaded");
  g_object_unref(download);
}

}  // namespace
}  // namespace corvantel::platform
