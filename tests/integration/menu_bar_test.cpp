// A window's menu bar: keys reach the chosen item once however often the bar is rebuilt, check
// items do not fire while being built, and Edit items run the page's editing commands.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/gtk_window_shell.hpp"
#include "platform/main_thread.hpp"
#include "platform/web_context.hpp"
#include "support/display.hpp"
#include "support/process.hpp"
#include "support/webview.hpp"

namespace corvantel::platform {
namespace {

using namespace std::chrono_literals;

class MenuBarTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    bind_main_thread();
    register_scheme("menu-test", [](const SchemeRequest&) -> SchemeResponse {
      return {200, "text/html", "<!doctype html><title>Menu test</title><p id=t>hello clip</p>", {}};
    });
    WindowSpec spec;
    spec.label = "main";
    spec.title = "Menu test window";
    spec.url = "menu-test://localhost/";
    spec.on_load = [this](const std::string&, LoadEvent e, const std::string&) { loaded |= e == LoadEvent::Finished; };
    ASSERT_TRUE(shell.create_window(spec));
    ASSERT_TRUE(test::pump_until([&] { return loaded; }, 30s));
  }

  void press(const std::string& keys) {
    std::string id = test::find_visible_window("^Menu test window$");
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(test::run_process({"xdotool", "windowfocus", "--sync", id}).status.code, 0);
    // The keys go to the window GTK has made active, which it learns from the focus event.
    ASSERT_TRUE(test::pump_until([&] { return gtk_window_is_active(GTK_WINDOW(shell.window_widget("main"))); }, 10s));
    ASSERT_EQ(test::run_process({"xdotool", "key", "--clearmodifiers", keys}).status.code, 0);
  }

  // Menu bars are installed by work queued for the main thread: runs everything queued so far.
  void drain_main_queue() {
    bool reached = false;
    run_on_main([&] { reached = true; });
    ASSERT_TRUE(test::pump_until([&] { return reached; }, 10s));
  }

  Menu sample_menu() {
    return {MenuItem::submenu("File", {MenuItem::item("open-folder", "Open Folder…", "<Primary>o")}),
            MenuItem::submenu("Edit", {MenuItem::item("native:select-all", "Select All", "<Primary>a"),
                                       MenuItem::item("native:copy", "Copy", "<Primary>c")}),
            MenuItem::submenu("View", {MenuItem::check("theme:light", "Light", false),
                                       MenuItem::check("theme:dark", "Dark", true)})};
  }

  GtkWindowShell shell;
  bool loaded = false;
  std::vector<std::string> chosen;
};

TEST_F(MenuBarTest, RebuiltBarsFireEachKeyOnceAndChecksDoNotFireWhileBuilt) {
  for (int i = 0; i < 3; ++i) shell.set_menu_bar("main", sample_menu(), [&](const std::string& id) { chosen.push_back(id); });
  drain_main_queue();
  EXPECT_TRUE(chosen.empty()) << "building checked items must not report a choice";

  GList* bars = gtk_container_get_children(GTK_CONTAINER(shell.menu_slot("main")));
  EXPECT_EQ(g_list_length(bars), 1u) << "a rebuild replaces the bar";
  g_list_free(bars);

  press("ctrl+o");
  ASSERT_TRUE(test::pump_until([&] { return !chosen.empty(); }, 10s));
  test::pump_until([] { return false; }, 300ms);
  EXPECT_EQ(chosen, std::vector<std::string>{"open-folder"});

  // The page sits below the bar, not under it.
  int page_x = 0, page_y = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(shell.overlay("main"), shell.window_widget("main"), 0, 0, &page_x, &page_y));
  EXPECT_GT(page_y, 0);
}

TEST_F(MenuBarTest, EditItemsRunThePagesEditingCommands) {
  shell.set_menu_bar("main", sample_menu(), [&](const std::string& id) { chosen.push_back(id); });
  drain_main_queue();
  press("ctrl+a");
  ASSERT_TRUE(test::pump_until(
      [&] {
        auto selected = test::evaluate_script(shell.webview_widget("main"), "String(window.getSelection())");
        return selected.value.find("hello clip") != std::string::npos;
      },
      10s));
  press("ctrl+c");
  std::string copied;
  ASSERT_TRUE(test::pump_until(
      [&] {
        gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        copied = text ? text : "";
        g_free(text);
        return copied.find("hello clip") != std::string::npos;
      },
      10s))
      << "clipboard: " << copied;
  EXPECT_TRUE(chosen.empty()) << "native items never reach the command handler";
}

}  // namespace
}  // namespace corvantel::platform
