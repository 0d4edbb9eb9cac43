// The main window, opening folders into it, and appearance and language switching, with real
// GTK windows and WebKit pages in this test process. The status page here is a small stand-in
// that records the events it hears.

#include "core/main_window.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "core/appearance.hpp"
#include "desktop/launch_arguments.hpp"
#include "desktop/recent.hpp"
#include "platform/color_scheme.hpp"
#include "platform/gtk_window_shell.hpp"
#include "platform/main_thread.hpp"
#include "platform/message_dialog.hpp"
#include "platform/paths.hpp"
#include "platform/web_context.hpp"
#include "support/display.hpp"
#include "support/webview.hpp"
#include "support/temp_home.hpp"

namespace corvantel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kStandInStatusPage = R"(<!doctype html><html><head><meta charset="utf-8"><title>status</title>
<script>
window.__heard = [];
for (const name of ['corvantel:open-folder', 'corvantel:appearance'])
  window.addEventListener(name, e => window.__heard.push(name + ' ' + JSON.stringify(e.detail)));
</script></head><body>status</body></html>)";

// The desktop portal's settings, served from this process on the private session bus.
class FakePortal {
 public:
  explicit FakePortal(unsigned color_scheme) : value_(color_scheme) {
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    static const char* kXml =
        "<node><interface name='org.freedesktop.portal.Settings'>"
        "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='v' direction='out'/></method>"
        "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
        "</interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation* invocation, gpointer data) {
          auto* self = static_cast<FakePortal*>(data);
          g_dbus_method_invocation_return_value(invocation,
                                                g_variant_new("(v)", g_variant_new_uint32(self->value_.load())));
        },
        nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection_, "/org/freedesktop/portal/desktop", info->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    g_dbus_node_info_unref(info);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        nullptr);
    if (reply) g_variant_unref(reply);
  }

  void change(unsigned color_scheme) {
    value_ = color_scheme;
    g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Settings", "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                                g_variant_new_uint32(color_scheme)),
                                  nullptr);
  }

 private:
  GDBusConnection* connection_ = nullptr;
  std::atomic<unsigned> value_;
};

class MainWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    platform::bind_main_thread();
    platform::register_scheme(platform::kShellScheme, [](const platform::SchemeRequest& request) -> platform::SchemeResponse {
      if (request.path == "/index.html") return {200, "text/html", kStandInStatusPage, {}};
      return {404, "text/plain", "missing", {}};
    });
  }

  void SetUp() override {
    home.apply();
    main.shell = &shell;
    main.shell_record = [this] { return &record; };
    main.at_login = &at_login;
    main.first_run_window = &first_run;
    main.theme_setting = [this] { return theme.load(); };
    main.language_choice = [this] { return choice.load(); };
    main.start_host = [this](const std::string& label, const std::string& folder) { log("host " + label + " " + folder); };
    main.save_open_folders = [] {};
    main.refresh_tray = [] {};
    main.send_page_event = [this](const std::string& label, std::string_view event, const std::string& detail) {
      shell.eval(label, "window.dispatchEvent(new CustomEvent('" + std::string(event) + "', { detail: " + detail + " }))");
    };
    main.show_window = [this](const std::string& label) {
      shell.show(label);
      shell.focus(label);
    };

    open.show_error = [this](const std::string& message) { log("error " + message); };
    open.rebuild_menu_bar = [] {};
    open.create_main_window = [this](const std::string& folder) { return create_main_window(main, folder); };
    open.send_main_page_event_and_focus = [this](std::string_view event, const std::string& detail) {
      send_main_page_event_and_focus(main, event, detail);
    };
    open.show_window = main.show_window;

    switching.shell = &shell;
    switching.store_theme = [this](Theme t) { theme = t; };
    switching.theme_setting = main.theme_setting;
    switching.store_language_choice = [this](LanguageChoice c) { choice = c; };
    switching.language_choice = main.language_choice;
    switching.save_setting = [this](std::string_view key, const std::string& value) {
      log("save " + std::string(key) + " " + value);
    };
    switching.refresh_tray = [] {};
    switching.copy_menu_keys = [] { return std::map<std::string, std::optional<std::string>>{}; };
    switching.install_menu_bar = [](const MenuBarInputs&) { return true; };
  }

  void TearDown() override {
    for (const auto& label : shell.window_labels()) shell.close(label);
    test::pump_until([&] { return shell.window_labels().empty(); }, 10s);
    // Threads of a test end before the next test's services exist.
    for (auto& t : threads) t.join();
  }

  void log(std::string line) {
    std::lock_guard l(m);
    lines.push_back(std::move(line));
  }
  std::vector<std::string> logged() {
    std::lock_guard l(m);
    return lines;
  }
  bool logged_line(const std::string& line) {
    auto all = logged();
    return std::ranges::find(all, line) != all.end();
  }

  // Runs `fn` on a worker, as commands run, while this (main) thread keeps the loop turning.
  void run_on_worker(const std::function<void()>& fn) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      fn();
      done = true;
    });
    test::pump_until([&] { return done.load(); }, 30s);
    worker.join();
  }

  // Opens a folder as the shell does: on a thread of its own.
  void open_folder(const std::string& folder) {
    threads.emplace_back([this, folder] { desktop::open_folder_thread(open, folder); });
  }

  // Evaluates `script` in the page and answers its value as text (main thread).
  std::string evaluate(const std::string& label, const std::string& script) {
    auto result = test::evaluate_script(shell.webview_widget(label), script);
    return result.ok ? result.value : std::string();
  }

  bool heard(const std::string& label, const std::string& event) {
    return evaluate(label, "JSON.stringify(window.__heard || [])").find(event) != std::string::npos;
  }

  std::string webview_background(const std::string& label) {
    GdkRGBA colour{};
    webkit_web_view_get_background_color(shell.webview_widget(label), &colour);
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<int>(colour.red * 255 + 0.5),
                  static_cast<int>(colour.green * 255 + 0.5), static_cast<int>(colour.blue * 255 + 0.5));
    return text;
  }

  bool visible(const std::string& label) {
    GtkWidget* window = shell.window_widget(label);
    return window && gtk_widget_get_visible(window);
  }

  // Waits, pumping, for a worker to finish building "main" and for its page to load.
  bool main_page_ready() {
    return test::pump_until(
        [&] { return evaluate("main", "document.readyState + ' ' + document.title") == "complete status"; }, 30s);
  }

  std::string folder(const std::string& name) {
    fs::path p = home.root() / name;
    fs::create_directories(p);
    return fs::canonical(p).string();
  }

  test::TempHome home;
  platform::GtkWindowShell shell;
  Shell record{"", Theme::Light, LanguageChoice::En, false};
  std::atomic<bool> at_login{false};
  std::atomic<bool> first_run{false};
  std::atomic<Theme> theme{Theme::Light};
  std::atomic<LanguageChoice> choice{LanguageChoice::En};
  MainWindowServices main;
  desktop::OpenFolderServices open;
  AppearanceServices switching;
  std::vector<std::thread> threads;
  std::mutex m;
  std::vector<std::string> lines;
};

TEST_F(MainWindowTest, AFolderArgumentOpensMainOnTheStatusPageAndStartsItsHostThere) {
  const std::string proj = folder("proj");
  const std::vector<std::string> arguments = {"--at-work", "proj"};
  const auto folders = desktop::folder_arguments(arguments, home.root().string());
  ASSERT_EQ(folders.size(), 1u);
  open_folder(folders[0]);

  ASSERT_TRUE(test::pump_until([&] { return logged_line("host main " + proj); }, 30s)) << testing::PrintToString(logged());
  ASSERT_TRUE(main_page_ready());
  EXPECT_EQ(shell.webview_url("main"), "corvantel-shell://localhost/index.html");
  EXPECT_TRUE(visible("main"));
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(shell.window_widget("main")))), "Corvantel");
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(shell.webview_widget("main"))), shell.overlay("main"))
      << "the page sits in the overlay, below the menu slot";
  EXPECT_FALSE(heard("main", "corvantel:open-folder")) << "a new window needs no event";
  EXPECT_EQ(desktop::recent_folders(), std::vector<std::string>{proj});
}

TEST_F(MainWindowTest, FoldersOpenedWhileMainExistsOrIsComingUpReachItsPageAsTheEvent) {
  const std::string a = folder("a");
  const std::string b = folder("b");
  const std::string c = folder("c");
  // Two folders race for a window that does not exist yet: one builds it, the other must reach
  // its page once the page has loaded.
  open_folder(a);
  open_folder(b);
  ASSERT_TRUE(test::pump_until([&] { return logged().size() >= 1; }, 30s));
  ASSERT_TRUE(main_page_ready());
  const bool a_built = logged_line("host main " + a);
  const std::string loser = a_built ? b : a;
  EXPECT_TRUE(test::pump_until([&] { return heard("main", "corvantel:open-folder \\\"" + loser + "\\\""); }, 20s))
      << evaluate("main", "JSON.stringify(window.__heard)");

  open_folder(c);
  EXPECT_TRUE(test::pump_until([&] { return heard("main", "corvantel:open-folder \\\"" + c + "\\\""); }, 20s));
  EXPECT_EQ(shell.window_labels().size(), 1u);
  EXPECT_EQ(logged().size(), 1u) << "one host start: " << testing::PrintToString(logged());
  EXPECT_EQ(desktop::recent_folders().front(), c);
}

TEST_F(MainWindowTest, AppearanceReachesEveryPageWithTheEventAndTheBackground) {
  threads.emplace_back([this] { create_main_window(main, folder("p")); });
  ASSERT_TRUE(main_page_ready());
  platform::WindowSpec quick;
  quick.label = "quick";
  quick.url = platform::kStatusPageUrl;
  ASSERT_TRUE(shell.create_window(quick));
  ASSERT_TRUE(test::pump_until([&] { return evaluate("quick", "document.readyState + ' ' + document.title") == "complete status"; }, 30s));

  for (Theme t : {Theme::Dark, Theme::Light}) {
    const std::string name(theme_name(t));
    const std::string colour = t == Theme::Dark ? "#0A0A0A" : "#FFFFFF";
    run_on_worker([&] { apply_appearance(switching, t); });
    for (const std::string label : {"main", "quick"}) {
      EXPECT_TRUE(test::pump_until([&] { return heard(label, "corvantel:appearance \\\"" + name + "\\\""); }, 10s))
          << label << " " << name;
      EXPECT_TRUE(test::pump_until([&] { return webview_background(label) == colour; }, 10s)) << label << " " << name;
    }
    EXPECT_TRUE(logged_line("save theme \"" + name + "\"")) << name;
  }
}

TEST_F(MainWindowTest, SystemAppearanceFollowsTheDesktopPortal) {
  FakePortal portal(1);  // the desktop prefers dark
  platform::set_on_desktop_color_scheme_changed([this] { follow_desktop_appearance(switching); });
  theme = Theme::System;
  threads.emplace_back([this] { create_main_window(main, folder("p")); });
  ASSERT_TRUE(main_page_ready());
  EXPECT_TRUE(test::pump_until([&] { return webview_background("main") == "#0A0A0A"; }, 10s));

  portal.change(2);  // the desktop turns light
  EXPECT_TRUE(test::pump_until([&] { return webview_background("main") == "#FFFFFF"; }, 10s));

  // Pages hear "system" and choose their colours themselves.
  apply_appearance(switching, Theme::System);
  EXPECT_TRUE(test::pump_until([&] { return heard("main", "corvantel:appearance \\\"system\\\""); }, 10s));
  platform::set_on_desktop_color_scheme_changed(nullptr);
}

TEST_F(MainWindowTest, LanguageSwitchReloadsEveryPageWithTheNewLangAndSavesIt) {
  threads.emplace_back([this] { create_main_window(main, folder("p")); });
  ASSERT_TRUE(main_page_ready());
  EXPECT_EQ(evaluate("main", "document.documentElement.lang"), "en");
  ASSERT_EQ(evaluate("main", "window.__marker = 'before reload'; window.__marker"), "before reload");

  run_on_worker([&] { apply_language(switching, LanguageChoice::Ko); });
  EXPECT_TRUE(test::pump_until(
      [&] { return evaluate("main", "String(window.__marker)") == "undefined" &&
                   evaluate("main", "document.documentElement.lang") == "ko"; },
      20s))
      << evaluate("main", "document.documentElement.lang");
  EXPECT_TRUE(logged_line("save language \"ko\""));
  exchange_language(Language::En);
}

TEST_F(MainWindowTest, SystemLanguageChoiceFollowsTheBrowserLanguageOrFallsBackToEnglish) {
  choice = LanguageChoice::System;
  const char* japanese[] = {"ja-JP", nullptr};
  webkit_web_context_set_preferred_languages(platform::shell_web_context(), japanese);
  threads.emplace_back([this] { create_main_window(main, folder("p")); });
  ASSERT_TRUE(main_page_ready());
  EXPECT_EQ(evaluate("main", "document.documentElement.lang"), "ja");

  const char* portuguese[] = {"pt-BR", nullptr};
  webkit_web_context_set_preferred_languages(platform::shell_web_context(), portuguese);
  shell.reload("main");
  EXPECT_TRUE(test::pump_until([&] { return evaluate("main", "navigator.languages[0]") == "pt-BR" &&
                                            evaluate("main", "document.documentElement.lang") == "en"; },
                               20s))
      << evaluate("main", "navigator.languages[0]") << " " << evaluate("main", "document.documentElement.lang");
}

TEST_F(MainWindowTest, OpeningAFileTellsTheUserAndOpensNoWindow) {
  const fs::path file = home.root() / "notes.txt";
  test::write_file(file, "x");
  open.show_error = platform::show_error_message;
  open_folder(file.string());

  const std::string expected = file.string() + " is not a folder Corvantel can open.";
  auto dialog_text = [&] {
    std::string text;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
      if (!GTK_IS_MESSAGE_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
      gchar* value = nullptr;
      g_object_get(w->data, "text", &value, nullptr);
      text = std::string(gtk_window_get_title(GTK_WINDOW(w->data))) + ": " + (value ? value : "");
      g_free(value);
    }
    g_list_free(windows);
    return text;
  };
  EXPECT_TRUE(test::pump_until([&] { return dialog_text() == "Corvantel: " + expected; }, 10s)) << dialog_text();
  EXPECT_FALSE(shell.has_window("main"));
  EXPECT_TRUE(desktop::recent_folders().empty());
}

TEST_F(MainWindowTest, AtLoginKeepsTheFirstWindowHiddenAndShowsLaterOnes) {
  at_login = true;
  threads.emplace_back([this] { create_main_window(main, folder("p")); });
  ASSERT_TRUE(test::pump_until([&] { return !logged().empty(); }, 30s));
  EXPECT_TRUE(shell.has_window("main"));
  EXPECT_FALSE(visible("main"));
  EXPECT_TRUE(test::find_visible_window("^Corvantel$").empty());

  shell.close("main");
  ASSERT_TRUE(test::pump_until([&] { return !shell.has_window("main"); }, 10s));
  threads.emplace_back([this] { create_main_window(main, folder("p")); });
  ASSERT_TRUE(test::pump_until([&] { return logged().size() == 2; }, 30s));
  EXPECT_TRUE(test::pump_until([&] { return visible("main"); }, 10s));
}

}  // namespace
}  // namespace corvantel
