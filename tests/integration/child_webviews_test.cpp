// Child webviews of the GTK window shell (the browser panel's tabs), with real WebKit webviews in
// this test process.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "browser/placement.hpp"
#include "platform/gtk_window_shell.hpp"
#include "platform/main_thread.hpp"
#include "platform/web_context.hpp"
#include "support/display.hpp"
#include "support/screen_image.hpp"
#include "support/webview.hpp"

namespace corvantel::platform {
namespace {

using namespace std::chrono_literals;

constexpr const char* kScheme = "corvantel-child-test";
constexpr const char* kTabColour = "#C03060";

class ChildWebviewsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    bind_main_thread();
    register_scheme(kScheme, [](const SchemeRequest& request) -> SchemeResponse {
      if (request.path == "/tab.html") {
        return {200, "text/html", "<!doctype html><title>tab</title><body style='margin:0;background:#C03060'>", {}};
      }
      return {200, "text/html", "<!doctype html><title>page</title><body style='margin:0;background:#1E7F3C'>", {}};
    });
  }
  void SetUp() override { reopen_main_queue_for_tests(); }

  std::string url(const std::string& path) { return std::string(kScheme) + "://localhost/" + path; }

  void open_window() {
    WindowSpec spec;
    spec.label = "main";
    spec.title = "Child webviews";
    spec.url = url("page.html");
    spec.init_scripts = {"window.__initRan = true;"};
    spec.on_load = [this](const std::string&, LoadEvent e, const std::string&) {
      if (e == LoadEvent::Finished) page_loaded = true;
    };
    ASSERT_TRUE(shell.create_window(spec));
    ASSERT_TRUE(test::pump_until([&] { return page_loaded; }, 30s));
  }

  ChildWebviewSpec tab(const std::string& label, double x = 10, double y = 20, double width = 200, double height = 100) {
    ChildWebviewSpec spec;
    spec.label = label;
    spec.url = url("tab.html");
    spec.x = x;
    spec.y = y;
    spec.width = width;
    spec.height = height;
    spec.on_load = [this](const std::string& l, LoadEvent e, const std::string&) {
      if (e == LoadEvent::Finished) loaded.push_back(l);
    };
    return spec;
  }

  GtkWidget* child(const std::string& label) { return GTK_WIDGET(shell.child_webview_widget(label)); }
  // Where the overlay put the child: GtkOverlay gives each child a window of its own at that
  // place in the page area (the child itself sits at 0,0 in it).
  GdkRectangle allocation(const std::string& label) {
    GdkRectangle a{};
    if (GdkWindow* window = gtk_widget_get_parent_window(child(label)))
      gdk_window_get_geometry(window, &a.x, &a.y, &a.width, &a.height);
    return a;
  }

  GtkWindowShell shell;
  bool page_loaded = false;
  std::vector<std::string> loaded;
};

TEST_F(ChildWebviewsTest, AreRefusedForAMissingWindowOrALabelInUseAndRunNoScriptOfTheWindow) {
  auto missing = shell.add_child_webview("main", tab("browser-main-1"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "There is no window main");

  open_window();
  ASSERT_TRUE(shell.add_child_webview("main", tab("browser-main-1")));
  auto twice = shell.add_child_webview("main", tab("browser-main-1"));
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), "A webview labelled browser-main-1 exists already");
  EXPECT_FALSE(shell.add_child_webview("main", tab("main"))) << "a window's label is in use too";

  EXPECT_EQ(shell.child_webview_labels(), std::vector<std::string>{"browser-main-1"});
  EXPECT_EQ(shell.window_labels(), std::vector<std::string>{"main"}) << "a child is not a window";
  EXPECT_FALSE(shell.has_window("browser-main-1"));
  EXPECT_FALSE(shell.label_of_webview(shell.child_webview_widget("browser-main-1"))) << "the bridge cannot name it";

  ASSERT_TRUE(test::pump_until([&] { return !loaded.empty(); }, 30s));
  EXPECT_EQ(shell.webview_url("browser-main-1"), url("tab.html"));
  auto scripts = test::evaluate_script(shell.child_webview_widget("browser-main-1"),
                                       "typeof window.__initRan + ' ' + typeof window.corvantelShell");
  EXPECT_EQ(scripts.value, "undefined undefined") << "the window's scripts never reach a child";

  ASSERT_TRUE(shell.close_child("browser-main-1"));
  EXPECT_TRUE(shell.child_webview_labels().empty()) << "closed at once on the main thread";
  auto gone = shell.hide_child("browser-main-1");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "There is no webview browser-main-1");
}

TEST_F(ChildWebviewsTest, RequestsActAtOnceOnTheMainThreadAndInOrderFromOthers) {
  open_window();
  ASSERT_TRUE(shell.add_child_webview("main", tab("browser-main-1")));
  ASSERT_TRUE(shell.hide_child("browser-main-1"));
  EXPECT_FALSE(gtk_widget_get_visible(child("browser-main-1")));
  ASSERT_TRUE(shell.show_child("browser-main-1"));
  EXPECT_TRUE(gtk_widget_get_visible(child("browser-main-1")));

  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 1; i <= 20; ++i) {
      (void)shell.set_child_position("browser-main-1", i, i);
      (void)(i % 2 ? shell.hide_child("browser-main-1") : shell.show_child("browser-main-1"));
    }
    (void)shell.hide_child("browser-main-1");
    run_on_main([&] { done = true; });
  });
  // Nothing the worker asked for has happened before the main loop runs.
  EXPECT_TRUE(gtk_widget_get_visible(child("browser-main-1")));
  ASSERT_TRUE(test::pump_until([&] { return done.load(); }, 10s));
  worker.join();
  EXPECT_FALSE(gtk_widget_get_visible(child("browser-main-1"))) << "the last request wins";
  ASSERT_TRUE(shell.show_child("browser-main-1"));
  ASSERT_TRUE(test::pump_until([&] { return allocation("browser-main-1").x == 20; }, 10s));
  EXPECT_EQ(allocation("browser-main-1").y, 20);

  close_main_queue();
  Result<void> late;
  std::thread([&] { late = shell.show_child("browser-main-1"); }).join();
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "the main loop has ended");
}

TEST_F(ChildWebviewsTest, AChildClosedFromAnotherThreadIsUnlistedAtOnceAndItsLabelCanBeReused) {
  open_window();
  for (const char* label : {"browser-main-1", "browser-main-2", "browser-main-3"})
    ASSERT_TRUE(shell.add_child_webview("main", tab(label)));

  // The worker closes one child and lists the children straight after, before the main loop has
  // run the destruction; then builds a child under the same label, which waits its turn behind
  // the destruction.
  std::vector<std::string> listed;
  std::optional<std::string> closed_url = "not read";
  Result<void> request_after;
  Result<void> reused;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    ASSERT_TRUE(shell.close_child("browser-main-2"));
    listed = shell.child_webview_labels();
    closed_url = shell.webview_url("browser-main-2");
    request_after = shell.show_child("browser-main-2");
    reused = shell.add_child_webview("main", tab("browser-main-2"));
    done = true;
  });
  ASSERT_TRUE(test::pump_until([&] { return done.load(); }, 20s));
  worker.join();
  std::ranges::sort(listed);
  EXPECT_EQ(listed, (std::vector<std::string>{"browser-main-1", "browser-main-3"}));
  EXPECT_EQ(closed_url, std::nullopt);
  ASSERT_FALSE(request_after) << "a closed child takes no more requests";
  EXPECT_EQ(request_after.error(), "There is no webview browser-main-2");
  ASSERT_TRUE(reused) << reused.error();
  auto labels = shell.child_webview_labels();
  std::ranges::sort(labels);
  EXPECT_EQ(labels, (std::vector<std::string>{"browser-main-1", "browser-main-2", "browser-main-3"}));
  ASSERT_TRUE(shell.set_child_position("browser-main-2", 30, 40)) << "the new child answers under the label";
}

TEST_F(ChildWebviewsTest, PageNumbersAreClampedToWhatTheToolkitTakes) {
  open_window();
  ASSERT_TRUE(shell.add_child_webview("main", tab("browser-main-1", std::nan(""), -1e300, -5, 50)));
  ASSERT_TRUE(test::pump_until([&] { return allocation("browser-main-1").y == -32768; }, 10s));
  EXPECT_EQ(allocation("browser-main-1").x, 0) << "NaN counts as 0";
  EXPECT_LE(allocation("browser-main-1").width, 1) << "no negative size (a GDK window keeps at least one pixel)";
  ASSERT_TRUE(shell.set_child_position("browser-main-1", 1e12, 40.6));
  ASSERT_TRUE(test::pump_until([&] { return allocation("browser-main-1").x == 32767; }, 10s));
  EXPECT_EQ(allocation("browser-main-1").y, 41);
}

TEST_F(ChildWebviewsTest, AChildPlacedAboveThePageIsClippedAtThePagesTopEdge) {
  open_window();
  shell.set_menu_bar("main", Menu{MenuItem::submenu("File", {MenuItem::item("file:quit", "Quit")})},
                     [](const std::string&) {});
  ASSERT_TRUE(shell.add_child_webview("main", tab("browser-main-1", 40, -30, 200, 120)));
  ASSERT_TRUE(test::pump_until([&] { return !loaded.empty(); }, 30s));
  // Where the page area starts on the screen: its window is the one the overlay draws in.
  ASSERT_TRUE(test::pump_until([&] { return gtk_widget_get_mapped(shell.overlay("main")); }, 10s));
  int x = 0, page_top = 0, window_x = 0, window_top = 0;
  gdk_window_get_origin(gtk_widget_get_window(shell.overlay("main")), &x, &page_top);
  gdk_window_get_origin(gtk_widget_get_window(shell.window_widget("main")), &window_x, &window_top);
  ASSERT_GT(page_top, window_top) << "the menu bar sits above the page";

  std::optional<test::Box> drawn;
  test::pump_until(
      [&] {
        auto image = test::ScreenImage::capture();
        drawn = image ? image->find(kTabColour) : std::nullopt;
        return drawn.has_value();
      },
      30s);
  ASSERT_TRUE(drawn);
  test::ScreenImage::capture()->save("child-webview-above-page");
  EXPECT_EQ(drawn->y, page_top) << "nothing of the tab over the menu bar: " << test::describe(drawn);
  EXPECT_EQ(drawn->x, x + 40);
  EXPECT_EQ(drawn->width, 200);
}

TEST_F(ChildWebviewsTest, AShowQueuedBeforeTheWindowTurnsToTheStatusPageLosesToThatHide) {
  open_window();
  browser::Pages pages;
  browser::BrowserServices services;
  services.shell = &shell;
  services.pages = &pages;
  const std::string prefix = browser::make_scope_prefix("main", "agent");
  const std::string label = browser::tab_label(prefix, 1);
  ASSERT_TRUE(shell.add_child_webview("main", tab(label)));
  ASSERT_TRUE(shell.hide_child(label));
  auto place_at = [&](browser::Bounds bounds) {
    browser::change_scope_record(pages, prefix, [&](browser::ScopeRecord& r) {
      r.bounds = bounds;
      r.front = 1;
    });
  };

  // A command's thread places the scope while the main thread is busy, so its position, size and
  // show wait in the main queue; then the window commits its status page and hides its tabs.
  place_at({10, 20, 200, 100});
  Result<void> placed = fail("not run");
  std::thread([&] { placed = browser::apply_scope_placement(services, "main", "agent"); }).join();
  ASSERT_TRUE(placed) << placed.error();
  browser::hide_window_tabs(services, "main");
  bool drained = false;
  run_on_main([&] { drained = true; });
  ASSERT_TRUE(test::pump_until([&] { return drained; }, 10s));
  EXPECT_FALSE(gtk_widget_get_visible(child(label))) << "the tab is drawn over the status page";

  // The app page back, placing its scope again, shows it.
  place_at({10, 20, 200, 100});
  ASSERT_TRUE(browser::apply_scope_placement(services, "main", "agent"));
  EXPECT_TRUE(gtk_widget_get_visible(child(label)));
}

}  // namespace
}  // namespace corvantel::platform
