// Links reaching the real program: as a second start's sole argument while it runs, and as the
// argument it was started with. A folder never opened is asked about in "Open this folder?" and
// starts nothing before "Open"; a recent folder opens at once; join and connect links reach the
// service's page, which takes each once, in the order the links came. A link to a folder that
// cannot be opened gets one message at a time, whatever the link holds. The message itself is
// also read in the test process, on the real dialog.

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <thread>

#include "desktop/opened_links.hpp"
#include "platform/main_thread.hpp"
#include "platform/message_dialog.hpp"
#include "support/display.hpp"
#include "support/process.hpp"
#include "support/program_fixture.hpp"

namespace corvantel {
namespace {

using namespace std::chrono_literals;

constexpr const char* kOpenThisFolder = "^Open this folder\\?$";

std::string folder_link(const std::filesystem::path& folder) {
  return "corvantel://open?folder=" + test::uri_component(folder.string());
}

class OpenedLinksTest : public test::ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    recent = tree.folder("recent");
    never_opened = tree.folder("never-opened");
    test::write_file(home.config_home() / "ai.tessmor.corvantel/recent-folders", recent.string());
  }

  void TearDown() override {
    if (!shell) return;
    shell->send_signal(SIGTERM);
    EXPECT_TRUE(shell->wait_for_exit(20s).has_value());
  }

  // A second start hands its arguments over and ends at once.
  void second_start(const std::string& link) {
    test::TestProcess second({tree.shell_program().string(), link}, env);
    auto ended = second.wait_for_exit(30s);
    ASSERT_TRUE(ended.has_value()) << second.stderr_text();
    EXPECT_EQ(ended->code, 0) << second.stderr_text();
  }

  // The service of the recent folder shows its page, and the page can call the shell.
  void expect_recent_folder_page() {
    ASSERT_TRUE(tree.wait_for(1, "cwd", recent.string(), 60s)) << shell->stderr_text();
    ASSERT_TRUE(tree.wait_for(1, "http", test::page_report("/taken", "[null,null]"), 30s))
        << tree.record(1).summary() << shell->stderr_text();
  }

  bool any_service_in(const std::filesystem::path& folder) const {
    for (int run = 1; run <= tree.runs(); ++run)
      if (tree.record(run).has("cwd", folder.string())) return true;
    return false;
  }

  // Answers the question with "Open": Cancel is the default button, "Open" the next one.
  void answer_open(const std::string& dialog) {
    ASSERT_EQ(test::run_process({"xdotool", "windowfocus", "--sync", dialog}).status.code, 0);
    ASSERT_EQ(test::run_process({"xdotool", "key", "--clearmodifiers", "Tab", "Return"}).status.code, 0);
  }

  // Hands each link to the running program as a second start does (the single-instance call with
  // the program's path and the link), all on one connection and without waiting for an answer in
  // between: second starts a moment apart.
  void second_starts_at_once(const std::vector<std::string>& links) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(bus, nullptr) << error->message;
    answers = {};
    for (const auto& link : links) {
      GVariantBuilder args;
      g_variant_builder_init(&args, G_VARIANT_TYPE("aay"));
      g_variant_builder_add_value(&args, g_variant_new_bytestring(tree.shell_program().c_str()));
      g_variant_builder_add_value(&args, g_variant_new_bytestring(link.c_str()));
      g_dbus_connection_call(
          bus, "ai.tessmor.corvantel.SingleInstance", "/ai/tessmor/corvantel/SingleInstance",
          "ai.tessmor.corvantel.SingleInstance", "ExecuteCallback", g_variant_new("(aay^ay)", &args, "/"), nullptr,
          G_DBUS_CALL_FLAGS_NONE, 30'000, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* answers = static_cast<Answers*>(data);
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            if (reply) g_variant_unref(reply);
            else ++answers->failed;
            ++answers->received;
          },
          &answers);
    }
    EXPECT_TRUE(test::pump_until([&] { return answers.received == links.size(); }, 40s));
    EXPECT_EQ(answers.failed, 0u);
    g_object_unref(bus);
  }
  // Kept by the fixture, so an answer that comes after the wait still has somewhere to go.
  struct Answers {
    std::size_t received = 0;
    std::size_t failed = 0;
  } answers;

  // The program's windows shown now that were not among `before`.
  std::vector<std::string> windows_beyond(const std::vector<std::string>& before) const {
    std::vector<std::string> added;
    for (const auto& id : test::visible_windows_of(shell->pid()))
      if (std::ranges::find(before, id) == before.end()) added.push_back(id);
    return added;
  }

  // Closes a message with Escape, as a person would.
  void press_escape_in(const std::string& window) {
    ASSERT_EQ(test::run_process({"xdotool", "windowfocus", "--sync", window}).status.code, 0);
    ASSERT_EQ(test::run_process({"xdotool", "key", "--clearmodifiers", "Escape"}).status.code, 0);
  }

  std::filesystem::path recent;
  std::filesystem::path never_opened;
};

TEST_F(OpenedLinksTest, ASecondStartsLinkAsksForANewFolderOpensARecentOneAndHandsJoinAndConnectToThePage) {
  start_shell({});
  expect_recent_folder_page();

  second_start(folder_link(never_opened));
  std::string dialog;
  ASSERT_TRUE(test::wait_until([&] { return !(dialog = test::find_visible_window(kOpenThisFolder)).empty(); }, 30s))
      << shell->stderr_text();
  EXPECT_FALSE(any_service_in(never_opened)) << "nothing runs in the folder before Open";
  EXPECT_FALSE(tree.record(1).has("http", test::page_report("/open-folder", never_opened.string())));

  answer_open(dialog);
  EXPECT_TRUE(tree.wait_for(1, "http", test::page_report("/open-folder", never_opened.string()), 30s))
      << tree.record(1).summary();
  EXPECT_TRUE(test::wait_until([&] { return test::find_visible_window(kOpenThisFolder).empty(); }, 10s));

  // The recent folder, named through a link to it, opens without a question.
  const auto link_to_recent = tree.folder("links") / "to-recent";
  std::filesystem::create_directory_symlink(recent, link_to_recent);
  second_start(folder_link(link_to_recent));
  EXPECT_TRUE(tree.wait_for(1, "http", test::page_report("/open-folder", recent.string()), 30s))
      << tree.record(1).summary();
  EXPECT_TRUE(test::find_visible_window(kOpenThisFolder).empty());

  // Join and connect links reach the page, which takes each once.
  second_start("corvantel://join?team=" + test::uri_component("https://Team.Example.com:443/invite?x=1"));
  EXPECT_TRUE(tree.wait_for(
      1, "http", test::page_report("/join", R"(["https://team.example.com","https://team.example.com",null])"), 30s))
      << tree.record(1).summary();

  second_start("corvantel://connect?state=st-1&code=a+b");
  EXPECT_TRUE(tree.wait_for(1, "http", test::page_report("/connect", R"([null,{"state":"st-1"},null])"), 30s))
      << tree.record(1).summary();
  EXPECT_EQ(tree.runs(), 1) << "every link went to the one running service's window";
}

TEST_F(OpenedLinksTest, AFolderLinkGivenAtTheFirstStartAsksOverTheRecentFolderWindow) {
  start_shell({folder_link(never_opened)});
  expect_recent_folder_page();
  std::string dialog;
  ASSERT_TRUE(test::wait_until([&] { return !(dialog = test::find_visible_window(kOpenThisFolder)).empty(); }, 30s))
      << shell->stderr_text();
  EXPECT_FALSE(any_service_in(never_opened)) << "nothing runs in the folder before Open";

  answer_open(dialog);
  EXPECT_TRUE(tree.wait_for(1, "http", test::page_report("/open-folder", never_opened.string()), 30s))
      << tree.record(1).summary();
  EXPECT_EQ(tree.runs(), 1);
}

TEST_F(OpenedLinksTest, AJoinLinkGivenAtTheFirstStartIsTakenByThePageWhenItLoads) {
  start_shell({"corvantel://join?team=" + test::uri_component("http://localhost:8080/t")});
  ASSERT_TRUE(tree.wait_for(1, "cwd", recent.string(), 60s)) << shell->stderr_text();
  EXPECT_TRUE(tree.wait_for(1, "http", test::page_report("/taken", R"(["http://localhost:8080",null])"), 30s))
      << tree.record(1).summary() << shell->stderr_text();
  EXPECT_EQ(tree.runs(), 1) << "the recent folder opens as without the link";
}

TEST_F(OpenedLinksTest, LinksWithABarePercentSignAreFollowedAsABrowserFollowsThem) {
  start_shell({});
  expect_recent_folder_page();
  // Written as a person types it: the "%" starts no escape, and a browser keeps it as it is.
  const auto hundred_percent = tree.folder("100%");
  second_start("corvantel://open?folder=" + hundred_percent.string());
  std::string dialog;
  ASSERT_TRUE(test::wait_until([&] { return !(dialog = test::find_visible_window(kOpenThisFolder)).empty(); }, 30s))
      << shell->stderr_text();
  answer_open(dialog);
  EXPECT_TRUE(tree.wait_for(1, "http", test::page_report("/open-folder", hundred_percent.string()), 30s))
      << tree.record(1).summary();

  second_start("corvantel://connect?state=st-2&note=100%");
  EXPECT_TRUE(tree.wait_for(1, "http", test::page_report("/connect", R"([null,{"state":"st-2"},null])"), 30s))
      << tree.record(1).summary();
}

TEST_F(OpenedLinksTest, FiftySecondStartsWithLinksToMissingFoldersShowOneMessageAtATime) {
  start_shell({});
  expect_recent_folder_page();
  const auto before = test::visible_windows_of(shell->pid());
  const auto missing = tree.root() / "missing";
  // All at once, as fifty second starts deliver them; the program's own second starts come after.
  std::vector<std::string> links;
  for (int i = 0; i < 50; ++i) links.push_back(folder_link(missing / std::to_string(i)));
  second_starts_at_once(links);
  // Links are handled in the order they came, so once a join link sent after them reaches the
  // page, every message those links asked for has been asked for.
  second_start("corvantel://join?team=" + test::uri_component("https://team.example.com/"));
  ASSERT_TRUE(tree.wait_for(
      1, "http", test::page_report("/join", R"(["https://team.example.com","https://team.example.com",null])"), 30s))
      << tree.record(1).summary();
  std::vector<std::string> shown;
  ASSERT_TRUE(test::wait_until([&] { return !(shown = windows_beyond(before)).empty(); }, 30s)) << shell->stderr_text();
  EXPECT_EQ(shown.size(), 1u) << "one message, not one per link";

  // Closed, it makes room for the next link's message.
  press_escape_in(shown.front());
  ASSERT_TRUE(test::wait_until([&] { return windows_beyond(before).empty(); }, 30s));
  second_start(folder_link(missing / "after"));
  EXPECT_TRUE(test::wait_until([&] { return windows_beyond(before).size() == 1; }, 30s));
}

TEST_F(OpenedLinksTest, LinksToFoldersWithHugeNamesGetDialogsTheScreenCanHold) {
  start_shell({});
  expect_recent_folder_page();
  const auto before = test::visible_windows_of(shell->pid());
  // The test display is 1280 by 800.
  const auto expect_on_screen = [&](const std::string& window) {
    const auto geometry = test::run_process({"xdotool", "getwindowgeometry", "--shell", window});
    ASSERT_EQ(geometry.status.code, 0) << geometry.err;
    const auto number = [&](const std::string& key) {
      const auto at = geometry.out.find(key + "=");
      return at == std::string::npos ? -1 : std::stoi(geometry.out.substr(at + key.size() + 1));
    };
    EXPECT_GT(number("WIDTH"), 0) << geometry.out;
    EXPECT_LE(number("WIDTH"), 1280) << geometry.out;
    EXPECT_LE(number("HEIGHT"), 800) << geometry.out;
  };

  // A path of 100 KB without a separator, which no folder has.
  second_start(folder_link("/" + std::string(100'000, 'a')));
  std::vector<std::string> shown;
  ASSERT_TRUE(test::wait_until([&] { return !(shown = windows_beyond(before)).empty(); }, 30s)) << shell->stderr_text();
  expect_on_screen(shown.front());
  press_escape_in(shown.front());
  ASSERT_TRUE(test::wait_until([&] { return windows_beyond(before).empty(); }, 30s));

  // A new folder with the longest name a folder can have.
  second_start(folder_link(tree.folder(std::string(255, 'n'))));
  std::string question;
  ASSERT_TRUE(test::wait_until([&] { return !(question = test::find_visible_window(kOpenThisFolder)).empty(); }, 30s))
      << shell->stderr_text();
  expect_on_screen(question);
}

TEST_F(OpenedLinksTest, JoinLinksFromSecondStartsAMomentApartReachThePageInTheOrderTheyCame) {
  tree.plan(
      "page-script window.joins=[];addEventListener('corvantel:join',function(e){joins.push(e.detail);});\n"
      "driver\nserve\nsay App: http://127.0.0.1:{port}/\nwait\n");
  start_shell({});
  expect_recent_folder_page();
  // The first link is near the largest a link event may hold, so reading it takes a while; the
  // second is short.
  const std::string long_path(1'000'000, 'p');
  second_starts_at_once({"corvantel://join?team=" + test::uri_component("https://first.example/" + long_path),
                         "corvantel://join?team=" + test::uri_component("https://second.example/")});
  std::optional<std::string> joins;
  EXPECT_TRUE(test::wait_until(
      [&] {
        joins = tree.run_in_page("return window.joins", 10s);
        return joins && joins->find("second") != std::string::npos;
      },
      60s))
      << joins.value_or("no answer");
  EXPECT_EQ(joins.value_or(""), R"({"ok":true,"value":["https://first.example","https://second.example"]})");
}

// The message a link to a folder that cannot be opened gets, on the real dialog: the folder is
// shown as text, a NUL and everything after it included, cut to a length a screen can hold, and
// while one message is up the next link's message is dropped.
TEST(OpenedLinkMessages, ShowTheFolderWithVisibleControlsCutShortOneAtATime) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  platform::bind_main_thread();
  desktop::OpenedLinkServices services;
  services.recent_folders = [] { return std::vector<std::string>{}; };
  services.show_error = [](const std::string& message, std::function<void()> closed) {
    platform::show_error_message_then(message, std::move(closed));
  };
  const auto handle = [&](const std::string& folder) {
    // Off the main thread, as the opened-links worker runs.
    std::thread([&] { desktop::handle_opened_urls(services, {folder_link(folder)}, false); }).join();
  };
  const auto message_dialogs = [] {
    std::vector<GtkWidget*> found;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
      if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
        found.push_back(GTK_WIDGET(w->data));
    g_list_free(windows);
    return found;
  };
  const auto text_of = [](GtkWidget* dialog) {
    gchar* value = nullptr;
    g_object_get(dialog, "text", &value, nullptr);
    std::string text = value ? value : "";
    g_free(value);
    return text;
  };
  const std::string huge = "/" + std::string(100'000, 'a');
  const struct {
    const char* name;
    std::string folder;
    std::string text;
  } cases[] = {
      {"a NUL", std::string("/srv/a\0/b\nc", 11), "/srv/a\u2400/b\u240Ac is not a folder Corvantel can open."},
      {"100 KB", huge, huge.substr(0, 300) + "\u2026 is not a folder Corvantel can open."},
  };
  for (const auto& c : cases) {
    handle(c.folder);
    std::vector<GtkWidget*> shown;
    ASSERT_TRUE(test::pump_until([&] { return !(shown = message_dialogs()).empty(); }, 10s)) << c.name;
    EXPECT_EQ(text_of(shown.front()), c.text) << c.name;
    ASSERT_TRUE(test::pump_until([&] { return gtk_widget_get_mapped(shown.front()) != FALSE; }, 10s)) << c.name;
    EXPECT_LE(gtk_widget_get_allocated_width(shown.front()), 1280) << c.name;
    EXPECT_LE(gtk_widget_get_allocated_height(shown.front()), 800) << c.name;

    handle("/srv/another-missing-folder");
    // The main thread runs posted work in order: once this has run, a message the link asked
    // for would be up.
    bool drained = false;
    platform::run_on_main([&] { drained = true; });
    ASSERT_TRUE(test::pump_until([&] { return drained; }, 10s)) << c.name;
    EXPECT_EQ(message_dialogs().size(), 1u) << c.name << ": one message at a time";

    gtk_dialog_response(GTK_DIALOG(shown.front()), GTK_RESPONSE_DELETE_EVENT);
    EXPECT_TRUE(test::pump_until([&] { return message_dialogs().empty(); }, 10s)) << c.name;
  }
}

}  // namespace
}  // namespace corvantel
