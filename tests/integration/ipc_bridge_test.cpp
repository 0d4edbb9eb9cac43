// The IPC bridge with real WebKit webviews: pages from a test scheme and from an HTTP server on
// 127.0.0.1 started inside the test.

#include "platform/ipc_bridge.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <map>

#include "app/command_wiring.hpp"
#include "core/dispatcher.hpp"
#include "desktop/links.hpp"
#include "platform/gtk_window_shell.hpp"
#include "platform/main_thread.hpp"
#include "platform/native_dialogs.hpp"
#include "platform/page_api.hpp"
#include "platform/url.hpp"
#include "platform/web_context.hpp"
#include "support/display.hpp"
#include "support/webview.hpp"

namespace corvantel::platform {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTestScheme = "corvantel-ipctest";

// What the bridge hands on, and how the test's handler answers.
struct Recorder {
  std::vector<IpcCall> calls;
  std::vector<std::string> permission_keys;
  std::function<bool(IpcCall&, IpcReply&)> handler;
};
Recorder* g_recorder = nullptr;

// Pages of the HTTP server, by path.
std::map<std::string, std::string>& http_pages() {
  static std::map<std::string, std::string> pages;
  return pages;
}

class IpcBridgeTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    bind_main_thread();
    register_scheme(kTestScheme, [](const SchemeRequest& request) -> SchemeResponse {
      if (request.path == "/page.html") return {200, "text/html", "<!doctype html><title>status</title><p>page</p>", {}};
      return {404, "text/plain", "missing", {}};
    });
    // The shell's own scheme, standing in for the embedded status page.
    register_scheme(kShellScheme, [](const SchemeRequest& request) -> SchemeResponse {
      if (request.path == "/index.html") return {200, "text/html", "<!doctype html><title>status</title>", {}};
      return {404, "text/plain", "missing", {}};
    });
    static GtkWindowShell shell;
    shell_ = &shell;
    install_ipc_bridge(shell, IpcBridgeConfig{
                                  [](const std::string& key, const std::string&, const std::string&,
                                     const std::string&) -> Result<void> {
                                    g_recorder->permission_keys.push_back(key);
                                    if (key == "forbidden") return fail("Command forbidden not allowed by ACL");
                                    return {};
                                  },
                                  [](IpcCall& call, IpcReply& reply) {
                                    g_recorder->calls.push_back(call);
                                    return g_recorder->handler ? g_recorder->handler(call, reply) : false;
                                  }});
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(
        server_, nullptr,
        [](SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer) {
          auto it = http_pages().find(path);
          if (it == http_pages().end()) {
            soup_server_message_set_status(msg, 404, nullptr);
            return;
          }
          soup_server_message_set_status(msg, 200, nullptr);
          soup_server_message_set_response(msg, "text/html", SOUP_MEMORY_COPY, it->second.data(), it->second.size());
        },
        nullptr, nullptr);
    ASSERT_TRUE(soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr));
    ASSERT_TRUE(soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr));
    GSList* uris = soup_server_get_uris(server_);
    for (GSList* u = uris; u; u = u->next) {
      char* text = g_uri_to_string(static_cast<GUri*>(u->data));
      std::string base(text);
      g_free(text);
      while (!base.empty() && base.back() == '/') base.pop_back();
      http_bases_.push_back(base);
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    ASSERT_EQ(http_bases_.size(), 2u);
  }

  void SetUp() override { g_recorder = &recorder; }
  void TearDown() override {
    for (const auto& label : shell_->window_labels()) shell_->close(label);
    test::pump_until([] { return shell_->window_labels().empty(); }, 10s);
    g_recorder = nullptr;
  }

  static std::string status_url() { return std::string(kTestScheme) + "://localhost/page.html"; }

  // The whole road behind the bridge: gate, dispatcher, checks and bodies, with the hosts' part
  // faked (one host, whose page origin is the first HTTP server address).
  void use_dispatcher() {
    services.webview_url = [](const std::string& label) { return shell_->webview_url(label); };
    services.hosts_registered = [] { return true; };
    services.is_host_origin = [](const std::string& url) { return same_origin(url, http_bases_[0] + "/"); };
    services.page_alive = [this](const std::string& label, bool visible) -> Result<nlohmann::json> {
      alive.push_back(label + (visible ? " visible" : " hidden"));
      return nullptr;
    };
    services.version = "1.2.3";
    services.settings_theme = [] { return std::string("light"); };
    recorder.handler = core::bridge_config(services, nullptr).command_handler;
  }

  // Opens a window with the page API and waits for the page to finish loading.
  void open(const std::string& label, const std::string& url) {
    WindowSpec spec;
    spec.label = label;
    spec.title = label;
    spec.url = url;
    if (!label.starts_with("browser-")) spec.init_scripts = {page_api_script(), drag_region_script()};
    bool done = false;
    spec.on_load = [&done](const std::string&, LoadEvent e, const std::string&) {
      if (e == LoadEvent::Finished || e == LoadEvent::Failed) done = true;
    };
    ASSERT_TRUE(shell_->create_window(spec));
    ASSERT_TRUE(test::pump_until([&] { return done; }, 30s));
  }

  // Runs an async function body in the page and returns its string result.
  std::string run(const std::string& label, const std::string& body) {
    const auto result = test::call_async_function(shell_->webview_widget(label), body, 20s);
    EXPECT_TRUE(result.ok || result.value != "no answer in time") << body;
    return result.ok ? result.value : "JS error: " + result.value;
  }

  // invoke() in the page: "ok:<json>" or "err:<String(err)>".
  std::string invoke(const std::string& label, const std::string& command, const std::string& args = "{}") {
    return run(label, "try { const v = await window.corvantelShell.invoke('" + command + "', " + args +
                          "); return 'ok:' + JSON.stringify(v); } catch (e) { return 'err:' + String(e); }");
  }

  static GtkWindowShell* shell_;
  static SoupServer* server_;
  static std::vector<std::string> http_bases_;
  Recorder recorder;
  core::CommandServices services;
  std::vector<std::string> alive;
};

GtkWindowShell* IpcBridgeTest::shell_ = nullptr;
SoupServer* IpcBridgeTest::server_ = nullptr;
std::vector<std::string> IpcBridgeTest::http_bases_;

TEST_F(IpcBridgeTest, AnswersAValueAndAnErrorTextAndNamesTheCallingWebviewItself) {
  recorder.handler = [](IpcCall& call, IpcReply& reply) {
    if (call.command == "echo") reply.resolve(*call.payload);
    else if (call.command == "refuse") reply.reject("not allowed here");
    else return false;
    return true;
  };
  open("main", status_url());
  EXPECT_EQ(invoke("main", "echo", "{a: [1, 'x'], label: 'forged'}"), R"(ok:{"a":[1,"x"],"label":"forged"})");
  EXPECT_EQ(invoke("main", "refuse"), "err:not allowed here");
  EXPECT_EQ(invoke("main", "unknown_name"), "err:Command unknown_name not found");
  EXPECT_EQ(invoke("main", "forbidden"), "err:Command forbidden not allowed by ACL");
  ASSERT_EQ(recorder.calls.size(), 3u) << "a call refused by the permission check must not reach the handler";
  EXPECT_EQ(recorder.calls[0].webview_label, "main");
  EXPECT_EQ(recorder.calls[0].webview_url, status_url());
}

TEST_F(IpcBridgeTest, ATaskAnsweredFromAnotherThreadAndADroppedReplyBothSettleThePromise) {
  recorder.handler = [](IpcCall& call, IpcReply& reply) {
    if (call.command == "later") {
      std::thread([r = std::move(reply)]() mutable { r.resolve("from a thread"); }).detach();
    } else if (call.command == "dropped") {
      std::thread([r = std::move(reply)]() mutable {}).detach();
    } else {
      return false;
    }
    return true;
  };
  open("main", status_url());
  EXPECT_EQ(invoke("main", "later"), R"(ok:"from a thread")");
  EXPECT_EQ(invoke("main", "dropped"), std::string("err:") + IpcReply::kDroppedCall);
}


TEST_F(IpcBridgeTest, ABodyNestedPastTheLimitIsRefusedWithTheArgumentErrorBeforeAnyCommandSeesIt) {
  use_dispatcher();
  http_pages()["/app.html"] = "<!doctype html><title>app</title>";
  open("main", http_bases_[0] + "/app.html");
  // Every command that keeps a JSON value of any shape: the media rail's words, the panel's
  // target, and keys no command reads. Nesting counts the body itself as the first level.
  struct Case {
    const char* command;
    const char* key;
  };
  const Case cases[] = {{"browser_media", "words"}, {"panel_open", "target"}, {"page_alive", "extra"}};
  for (const auto& c : cases) {
    for (int levels : {511, 512, 1'000'000}) {
      recorder.calls.clear();
      const std::string script = "const n = " + std::to_string(levels) + ";"
                                 "const body = '{\"visible\":true,\"" + c.key +
                                 "\":' + '['.repeat(n) + ']'.repeat(n) + '}';"
                                 "const r = await fetch('ipc://localhost/" + c.command +
                                 "', {method: 'POST', mode: 'cors', headers: {'Content-Type': 'application/json'}, body});"
                                 "return r.status + ' ' + await r.text();";
      const std::string got = run("main", script);
      const std::string refused = std::string("400 \"invalid args `") + c.key + "` for command `" + c.command +
                                  "`: nested deeper than 512 levels\"";
      if (levels == 511) {
        EXPECT_NE(got, refused) << c.command << " at the limit";
        ASSERT_EQ(recorder.calls.size(), 1u) << c.command << " at the limit reaches the command: " << got;
        EXPECT_TRUE(recorder.calls[0].payload.has_value()) << c.command;
      } else {
        EXPECT_EQ(got, refused) << c.command << " at " << levels + 1 << " levels";
        EXPECT_TRUE(recorder.calls.empty()) << c.command << " at " << levels + 1 << " levels reached the command";
      }
    }
  }
  EXPECT_EQ(invoke("main", "page_alive", "{visible: true}"), "ok:null") << "the bridge goes on answering";
}


TEST_F(IpcBridgeTest, ABodyOverTheSizeLimitIsRefusedAsTooLargeAfterThePermissionCheckAndBeforeAnyCommand) {
  use_dispatcher();
  http_pages()["/app.html"] = "<!doctype html><title>app</title>";
  open("main", http_bases_[0] + "/app.html");
  // A valid JSON body of exactly `size` bytes: the command's own argument and a long one beside it.
  const auto post = [&](const std::string& command, std::size_t size) {
    return run("main", "const head = '{\"visible\":true,\"pad\":\"', tail = '\"}';"
                       "const body = head + 'x'.repeat(" + std::to_string(size) + " - head.length - tail.length) + tail;"
                       "const r = await fetch('ipc://localhost/" + command +
                       "', {method: 'POST', mode: 'cors', headers: {'Content-Type': 'application/json'}, body});"
                       "return body.length + ' ' + r.status + ' ' + await r.text();");
  };
  constexpr std::size_t kLimit = 8 * 1024 * 1024;
  const std::string limit = std::to_string(kLimit) + " ";
  const std::string over = std::to_string(kLimit + 1) + " ";

  EXPECT_EQ(post("page_alive", kLimit), limit + "200 null") << "a body of exactly 8 MiB is read";
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].body.size(), kLimit);
  EXPECT_EQ(alive, std::vector<std::string>{"main visible"});

  recorder.calls.clear();
  EXPECT_EQ(post("page_alive", kLimit + 1), over + "400 \"invalid args for command `page_alive`: the body is larger than 8 MiB\"");
  EXPECT_EQ(post("browser_show", 32 * 1024 * 1024), std::to_string(32 * 1024 * 1024) +
                " 400 \"invalid args for command `browser_show`: the body is larger than 8 MiB\"");
  EXPECT_EQ(post("forbidden", kLimit + 1), over + "400 \"Command forbidden not allowed by ACL\"")
      << "the permission check comes first";
  EXPECT_TRUE(recorder.calls.empty()) << "a body over the limit reached a command";
  EXPECT_EQ(alive.size(), 1u);
  EXPECT_EQ(invoke("main", "page_alive", "{visible: false}"), "ok:null") << "the bridge goes on answering";
}


// The frame posts what its own fetch of the bridge got to the top page.
constexpr const char* kFrameProbe = R"(<!doctype html><script>
fetch('ipc://localhost/echo', {method: 'POST', mode: 'cors', headers: {'Content-Type': 'application/json'}, body: '{}'})
  .then(r => r.text().then(t => 'status ' + r.status + ' ' + t), e => 'failed ' + e)
  .then(result => parent.postMessage(result, '*'));
</script>)";

TEST_F(IpcBridgeTest, RefusesCallsThatAreNotJsonPostsFromTheWebviewsOwnOriginBeforeAnyCommandRuns) {
  recorder.handler = [](IpcCall&, IpcReply& reply) {
    reply.resolve("reached");
    return true;
  };
  http_pages()["/frame.html"] = kFrameProbe;
  http_pages()["/host.html"] =
      "<!doctype html><script>window.__frame = new Promise(ok => addEventListener('message', e => ok(e.data)));"
      "</script><iframe src='" + http_bases_[1] + "/frame.html'></iframe>";
  open("main", http_bases_[0] + "/host.html");

  EXPECT_EQ(invoke("main", "echo"), R"(ok:"reached")") << "the page's own origin may call";
  ASSERT_EQ(recorder.calls.size(), 1u);
  recorder.calls.clear();

  struct Case {
    const char* name;
    std::string script;
    std::string expected;
  };
  const Case cases[] = {
      {"iframe of another origin",
       "return await window.__frame;", "failed"},
      {"no-cors fetch (no JSON type possible)",
       "try { await fetch('ipc://localhost/echo', {method: 'POST', mode: 'no-cors', body: '{}'}); return 'sent'; }"
       " catch (e) { return 'failed'; }",
       "sent"},
      {"GET from the page",
       "try { const r = await fetch('ipc://localhost/echo'); return 'status ' + r.status; } catch (e) { return 'failed'; }",
       "status 400"},
      {"JSON POST with a text type",
       "try { const r = await fetch('ipc://localhost/echo', {method: 'POST', headers: {'Content-Type': 'text/plain'},"
       " body: '{}'}); return 'status ' + r.status + ' ' + await r.text(); } catch (e) { return 'failed'; }",
       "status 400 \"not allowed here\""},
  };
  for (const auto& c : cases) {
    std::string got = run("main", c.script);
    EXPECT_TRUE(got.starts_with(c.expected)) << c.name << ": " << got;
  }
  EXPECT_TRUE(recorder.calls.empty()) << "a refused request reached the command handler: " << recorder.calls[0].command;
}

TEST_F(IpcBridgeTest, ABrowserTabGetsNoPageApiAndItsOwnFetchesAreRefused) {
  recorder.handler = [](IpcCall&, IpcReply& reply) {
    reply.resolve("reached");
    return true;
  };
  open("browser-main-0123456789abcdef-1", status_url());
  auto label = "browser-main-0123456789abcdef-1";
  EXPECT_EQ(run(label, "return typeof window.corvantelShell;"), "undefined");
  EXPECT_EQ(run(label,
                "try { const r = await fetch('ipc://localhost/appearance_get', {method: 'POST', headers: "
                "{'Content-Type': 'application/json'}, body: '{}'}); return 'status ' + r.status + ' ' + await "
                "r.text(); } catch (e) { return 'failed'; }"),
            "status 400 \"not allowed here\"");
  EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(IpcBridgeTest, WindowCommandsHideTheCallersWindowAfterThePermissionCheck) {
  open("quick", status_url());
  EXPECT_EQ(invoke("quick", "plugin:window|internal_toggle_maximize"), "ok:null");
  EXPECT_EQ(invoke("quick", "plugin:window|toggle_maximize"), "err:Command plugin:window|toggle_maximize not found");
  EXPECT_EQ(invoke("quick", "plugin:window|hide"), "ok:null");
  EXPECT_TRUE(test::pump_until([&] { return !gtk_widget_get_visible(shell_->window_widget("quick")); }, 5s));
  EXPECT_EQ(recorder.permission_keys.back(), "plugin:window|hide");
}

TEST_F(IpcBridgeTest, TheStatusPageGetsPageStateAndAHostPageMayCallPageAliveButNotPageState) {
  use_dispatcher();
  open("main", kStatusPageUrl);
  std::string state = invoke("main", "page_state");
  EXPECT_EQ(state, R"(ok:{"status":null,"recent":[],"home":null,"version":"1.2.3","shortcut":"","overlay":false,)"
                   R"("language":"en","theme":"light"})");

  http_pages()["/host.html"] = "<!doctype html><title>host</title>";
  open("host", http_bases_[0] + "/host.html");
  EXPECT_EQ(invoke("host", "page_alive", "{visible: true}"), "ok:null");
  EXPECT_EQ(alive, std::vector<std::string>{"host visible"});
  EXPECT_EQ(invoke("host", "page_state"), "err:not allowed here");
  EXPECT_EQ(invoke("host", "page_alive", "{}"),
            "err:invalid args `visible` for command `page_alive`: command page_alive missing required key visible");
  EXPECT_EQ(invoke("host", "Page_alive"), "err:Command Page_alive not found");
}

TEST_F(IpcBridgeTest, APageOfAnotherServerIsRefusedByTheCallerCheck) {
  use_dispatcher();
  http_pages()["/other.html"] = "<!doctype html><title>other</title>";
  open("main", http_bases_[1] + "/other.html");
  EXPECT_EQ(invoke("main", "page_alive", "{visible: false}"), "err:not allowed here");
  EXPECT_EQ(invoke("main", "appearance_get"), R"(ok:"system")") << "the getters have no caller check";
  EXPECT_TRUE(alive.empty());
}

TEST_F(IpcBridgeTest, AQuestionDialogShowsItsTextsLiterallyAndAnswersOnce) {
  open("main", status_url());
  const std::string body = "A page wants to open this in another app:\n\n/home/u/%n%s <b>bold</b>";
  std::vector<bool> answers;
  ASSERT_TRUE(show_question_dialog(*shell_, {"main", "Open in another app?", body, "Cancel", "Open"},
                                   [&](bool open) { answers.push_back(open); }));
  EXPECT_FALSE(show_question_dialog(*shell_, {"missing", "t", "b", "Cancel", "Open"}, [](bool) {}));
  auto* dialog = static_cast<GtkWidget*>(question_dialog_widget_for_tests("Open in another app?"));
  ASSERT_NE(dialog, nullptr);
  gchar* text = nullptr;
  gchar* secondary = nullptr;
  gboolean markup = TRUE;
  g_object_get(dialog, "text", &text, "secondary-text", &secondary, "secondary-use-markup", &markup, nullptr);
  EXPECT_STREQ(text, "Open in another app?");
  EXPECT_EQ(std::string(secondary ? secondary : ""), body);
  EXPECT_FALSE(markup);
  g_free(text);
  g_free(secondary);
  // The label GTK draws holds the same characters: nothing was read as a format or as markup.
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  GList* labels = gtk_container_get_children(GTK_CONTAINER(area));
  std::string drawn;
  for (GList* l = labels; l; l = l->next) drawn += std::string(gtk_label_get_text(GTK_LABEL(l->data))) + "|";
  g_list_free(labels);
  EXPECT_NE(drawn.find("/home/u/%n%s <b>bold</b>"), std::string::npos) << drawn;

  gtk_dialog_response(GTK_DIALOG(dialog), 1);
  test::pump_until([] { return question_dialog_widget_for_tests("Open in another app?") == nullptr; }, 5s);
  EXPECT_EQ(answers, std::vector<bool>{true});
}

TEST_F(IpcBridgeTest, AnIframeNavigatingByScriptOpensNoOtherProgram) {
  struct Routed {
    std::vector<std::string> opened;
    int prompts = 0;
    std::vector<std::string> refused;
  } routed;
  desktop::LinkServices links;
  links.hosts_registered = [] { return true; };
  links.is_host_origin = [](const std::string& url) {
    return same_origin(url, http_bases_[0] + "/") || same_origin(url, http_bases_[1] + "/");
  };
  links.open_external_link = [&](const std::string& url) -> Result<void> {
    routed.opened.push_back(url);
    return {};
  };
  links.post_open_elsewhere_prompt = [&](core::ConfirmPrompt) {
    ++routed.prompts;
    core::clear_link_dialog_flag();
    return true;
  };
  // One frame per target: a frame's second navigation would replace a first one that is still
  // being decided, so how many are asked about would depend on the machine's speed.
  std::string frames;
  int frame = 0;
  for (const char* target : {"mailto:x@example.com", "corvantel://join?team=t", "https://example.invalid/"}) {
    const std::string page = "/nav-frame-" + std::to_string(++frame) + ".html";
    http_pages()[page] = std::string("<!doctype html><script>setTimeout(() => { location.href = '") + target +
                         "'; }, 10);</script>";
    frames += "<iframe src='" + http_bases_[1] + page + "'></iframe>";
  }
  http_pages()["/nav-host.html"] = "<!doctype html>" + frames;

  WindowSpec spec;
  spec.label = "main";
  spec.url = http_bases_[0] + "/nav-host.html";
  spec.init_scripts = {page_api_script()};
  spec.on_navigation = [&](const std::string& label, const std::string& url, bool gesture) {
    bool admitted = desktop::on_navigation(links, label, url, gesture);
    if (!admitted) routed.refused.push_back(url);
    return admitted;
  };
  ASSERT_TRUE(shell_->create_window(spec));
  ASSERT_TRUE(test::pump_until([&] { return routed.refused.size() >= 3; }, 20s))
      << "the frame's navigations were not seen";
  EXPECT_TRUE(routed.opened.empty()) << routed.opened.front();
  EXPECT_EQ(routed.prompts, 0);
}

TEST_F(IpcBridgeTest, AUsersClickOnAnOutsideLinkInTheMainFrameIsHandedToTheDesktop) {
  std::vector<std::pair<std::string, bool>> seen;
  std::vector<std::string> opened;
  desktop::LinkServices links;
  links.hosts_registered = [] { return true; };
  links.is_host_origin = [](const std::string& url) { return same_origin(url, http_bases_[0] + "/"); };
  links.open_external_link = [&](const std::string& url) -> Result<void> {
    opened.push_back(url);
    return {};
  };
  http_pages()["/link.html"] =
      "<!doctype html><title>linkpage</title><style>body{margin:0}</style>"
      "<a href='https://example.invalid/x' style='display:block;width:100vw;height:100vh'>out</a>";
  WindowSpec spec;
  spec.label = "main";
  spec.title = "linkpage-window";
  spec.url = http_bases_[0] + "/link.html";
  bool loaded = false;
  spec.on_load = [&](const std::string&, LoadEvent e, const std::string&) { loaded = loaded || e == LoadEvent::Finished; };
  spec.on_navigation = [&](const std::string& label, const std::string& url, bool gesture) {
    seen.emplace_back(url, gesture);
    return desktop::on_navigation(links, label, url, gesture);
  };
  ASSERT_TRUE(shell_->create_window(spec));
  ASSERT_TRUE(test::pump_until([&] { return loaded; }, 30s));
  std::string id;
  ASSERT_TRUE(test::pump_until([&] { return !(id = test::find_visible_window("linkpage-window")).empty(); }, 10s));
  std::string command = "xdotool mousemove --window " + id + " 100 100 click 1";
  std::thread clicker([command] { (void)std::system(command.c_str()); });
  bool done = test::pump_until([&] { return !opened.empty(); }, 10s);
  clicker.join();
  ASSERT_TRUE(done) << "the click was not routed; navigations seen: " << seen.size();
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.invalid/x"});
  EXPECT_EQ(shell_->webview_url("main"), http_bases_[0] + "/link.html") << "the page stays where it was";
}

TEST_F(IpcBridgeTest, AnAskLinkRaisesOneDialogOverTheAskingWindowUntilItIsAnswered) {
  open("main", status_url());
  core::DialogServices dialogs;
  core::wire_dialog_services(*shell_, dialogs);
  desktop::LinkServices links;
  core::wire_link_services(links, dialogs);
  core::clear_link_dialog_flag();

  desktop::route_external_link(links, "main", "corvantel://join?team=%n<b>x</b>");
  desktop::route_external_link(links, "main", "corvantel://second");
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(test::pump_until(
      [&] { return (dialog = static_cast<GtkWidget*>(question_dialog_widget_for_tests("Open in another app?"))); },
      10s));
  gchar* secondary = nullptr;
  g_object_get(dialog, "secondary-text", &secondary, nullptr);
  EXPECT_STREQ(secondary, "A page wants to open this in another app:\n\ncorvantel://join?team=%n<b>x</b>");
  g_free(secondary);
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(shell_->window_widget("main")));
  EXPECT_TRUE(core::link_dialog_flag_raised());

  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);  // Cancel: nothing opens
  ASSERT_TRUE(test::pump_until([] { return !core::link_dialog_flag_raised(); }, 5s));
  test::pump_until([] { return false; }, 300ms);
  EXPECT_EQ(question_dialog_widget_for_tests("Open in another app?"), nullptr)
      << "the second link was dropped, not queued";
}

TEST_F(IpcBridgeTest, DragRegionsCallTheWindowCommandsOnlyWhereThePageMarkedThem) {
  http_pages()["/drag.html"] =
      "<!doctype html><header id=header data-corvantel-drag-region><h1 id=heading>t</h1></header>"
      "<div id=deep data-corvantel-drag-region=deep><span id=inner>x</span><button id=button>b</button>"
      "<p id=off data-corvantel-drag-region=false><span id=offinner>y</span></p>"
      "<span id=tab tabindex=0>t</span><span id=role role=switch>s</span></div><p id=plain>p</p>";
  open("main", http_bases_[0] + "/drag.html");
  struct Case {
    const char* element;
    int detail;
    int button;
    const char* command;  // "" for none
  };
  const Case cases[] = {
      {"header", 1, 0, "plugin:window|start_dragging"},
      {"header", 2, 0, "plugin:window|internal_toggle_maximize"},
      {"header", 3, 0, ""},
      {"header", 1, 2, ""},
      {"heading", 1, 0, ""},
      {"inner", 1, 0, "plugin:window|start_dragging"},
      {"button", 1, 0, ""},
      {"offinner", 1, 0, ""},
      {"tab", 1, 0, ""},
      {"role", 1, 0, ""},
      {"plain", 1, 0, ""},
  };
  for (const auto& c : cases) {
    recorder.permission_keys.clear();
    std::string script = std::string("const e = new MouseEvent('mousedown', {bubbles: true, cancelable: true, button: ") +
                         std::to_string(c.button) + ", detail: " + std::to_string(c.detail) +
                         "}); return String(document.getElementById('" + c.element + "').dispatchEvent(e));";
    std::string through = run("main", script);
    // A call made afterwards reaches the bridge after any call the press made.
    invoke("main", "sentinel");
    std::string what = std::string(c.element) + " press " + std::to_string(c.detail);
    if (*c.command) {
      EXPECT_EQ(recorder.permission_keys, (std::vector<std::string>{c.command, "sentinel"})) << what;
      EXPECT_EQ(through, "false") << what << ": the press's default action must be stopped";
    } else {
      EXPECT_EQ(recorder.permission_keys, std::vector<std::string>{"sentinel"}) << what;
    }
  }
}

}  // namespace
}  // namespace corvantel::platform
