// The GTK window shell with real WebKit webviews, in this test process.

#include "platform/gtk_window_shell.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/main_thread.hpp"
#include "platform/web_context.hpp"
#include "support/display.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_home.hpp"
#include "support/webview.hpp"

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

// Downloads are announced on the shared web context, not on the webview: each must reach the
// hook of the webview that started it, land in the Downloads folder under a free, safe name, and
// a webview without a hook (a site's tab) must write nothing.
TEST_F(GtkWindowShellTest, DownloadsAreReportedToTheWebviewThatStartedThem) {
  test::TempHome home;
  home.apply();
  test::LoopbackServer server;
  auto attachment = [](const std::string& body, const std::string& name) {
    return test::LoopbackServer::Answer{
        "application/octet-stream", body, {{"Content-Disposition", "attachment; filename=\"" + name + "\""}}};
  };
  server.serve("/report", attachment("report body", "report.txt"));
  server.serve("/escape", attachment("escape body", "../escape.txt"));

  std::vector<std::string> events;
  auto record = [&](const std::string& label, const DownloadEvent& event) {
    std::string line = label + (event.kind == DownloadEvent::Kind::Requested ? " requested " : " finished ") + event.url;
    line += " " + event.path.value_or("(none)");
    if (event.kind == DownloadEvent::Kind::Finished) line += event.success ? " ok" : " failed";
    events.push_back(line);
  };
  auto main = spec("main");
  main.on_download = record;
  auto other = spec("other");
  other.on_download = record;
  ASSERT_TRUE(shell.create_window(main));
  ASSERT_TRUE(shell.create_window(other));
  ASSERT_TRUE(shell.create_window(spec("bare")));

  // Every download's end on the shared context, routed or cancelled.
  static int ended;
  ended = 0;
  const gulong watch = g_signal_connect(shell_web_context(), "download-started",
                                        G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer) {
                                          g_signal_connect(d, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer) {
                                                             ++ended;
                                                           }),
                                                           nullptr);
                                        }),
                                        nullptr);
  auto download = [&](const std::string& label, const std::string& path) {
    const int before = ended;
    shell.navigate(label, server.url(path));
    return test::pump_until([&] { return ended == before + 1; }, 20s);
  };
  ASSERT_TRUE(download("main", "/report"));
  ASSERT_TRUE(download("main", "/report"));
  ASSERT_TRUE(download("other", "/escape"));
  ASSERT_TRUE(download("bare", "/report"));
  g_signal_handler_disconnect(shell_web_context(), watch);

  const auto folder = home.home() / "Downloads";
  const std::string report = server.url("/report");
  const std::string first = (folder / "report.txt").string();
  const std::string second = (folder / "report (1).txt").string();
  ASSERT_EQ(events.size(), 6u) << testing::PrintToString(events);
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 4),
            (std::vector<std::string>{"main requested " + report + " " + first, "main finished " + report + " " + first + " ok",
                                      "main requested " + report + " " + second,
                                      "main finished " + report + " " + second + " ok"}));
  EXPECT_TRUE(events[4].starts_with("other requested " + server.url("/escape") + " " + folder.string() + "/"));
  EXPECT_TRUE(events[5].starts_with("other finished ") && events[5].ends_with(" ok")) << events[5];

  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files[entry.path().filename().string()] = test::read_file(entry.path());
  ASSERT_EQ(files.size(), 3u) << "the tab's download writes nothing; a taken name is never overwritten";
  EXPECT_EQ(files["report.txt"], "report body");
  EXPECT_EQ(files["report (1).txt"], "report body");
  EXPECT_FALSE(std::filesystem::exists(home.home() / "escape.txt"));
  EXPECT_EQ(server.hits("/report"), 3);
}

}  // namespace
}  // namespace corvantel::platform
