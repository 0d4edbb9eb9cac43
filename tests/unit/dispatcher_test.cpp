#include "core/dispatcher.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "app/links_wiring.hpp"
#include "desktop/connect.hpp"
#include "desktop/join.hpp"
#include "desktop/permissions.hpp"

namespace corvantel::core {
namespace {

constexpr const char* kStatus = "corvantel-shell://localhost/index.html";
constexpr const char* kHostPage = "http://127.0.0.1:4100/app";

// One call through the dispatcher with a recording reply.
struct Answered {
  bool handled = false;
  std::optional<std::pair<bool, std::string>> answer;  // ok, JSON text
};

struct Fixture {
  CommandServices services;
  std::map<std::string, std::string> urls{{"main", kStatus}, {"host", kHostPage}, {"foreign", "https://evil.example/"}};
  bool hosts_registered = true;
  std::deque<std::function<void()>> tasks;
  std::shared_ptr<std::optional<std::pair<bool, std::string>>> last;

  Fixture() {
    services.webview_url = [this](const std::string& label) -> std::optional<std::string> {
      auto it = urls.find(label);
      if (it == urls.end()) return std::nullopt;
      return it->second;
    };
    services.hosts_registered = [this] { return hosts_registered; };
    services.is_host_origin = [](const std::string& url) { return platform_same_origin(url, kHostPage); };
    services.run_task = [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
  }

  static bool platform_same_origin(const std::string& a, const std::string& b);

  Answered call(const std::string& name, const std::string& label, std::optional<nlohmann::json> payload,
                bool through_gate = true) {
    auto record = std::make_shared<std::optional<std::pair<bool, std::string>>>();
    last = record;
    Invocation inv{name, std::move(payload), label, label,
                   platform::IpcReply([record](bool ok, std::string json) { *record = std::make_pair(ok, json); })};
    Answered out;
    out.handled = through_gate ? invoke_gate(inv, services) : dispatch_command(inv, services);
    // An unhandled call must come back unanswered, for the bridge's "not found".
    if (!out.handled) {
      EXPECT_FALSE(inv.reply.answered()) << name;
    }
    while (!tasks.empty()) {
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
    out.answer = *record;  // before the unanswered reply's drop answers it
    return out;
  }
  Answered call(const std::string& name, const std::string& label = "main") {
    return call(name, label, nlohmann::json::object());
  }
};

}  // namespace
}  // namespace corvantel::core

#include "platform/url.hpp"

namespace corvantel::core {
namespace {

bool Fixture::platform_same_origin(const std::string& a, const std::string& b) { return platform::same_origin(a, b); }

std::string err(const std::string& text) { return nlohmann::json(text).dump(); }

const char* const kAllNames[] = {
    "show_log", "menu_keys", "join_take", "page_state", "menu_words", "panel_open", "page_alive", "open_recent",
    "restart_host", "host_address", "language_get", "language_set", "window_title", "panel_height", "update_state",
    "update_later", "update_apply", "connect_take", "browser_show", "browser_hide", "browser_tabs", "choose_folder",
    "download_open", "browser_place", "browser_close", "browser_media", "appearance_get", "appearance_set",
    "permissions_ask", "pick_folder_path", "first_run_window", "browser_tab_open", "permissions_list",
    "browser_close_all", "browser_tab_close", "browser_media_key", "browser_tab_select", "pick_folder_for_app",
    "browser_media_names", "browser_media_resumed", "browser_media_accounts", "browser_media_sign_out"};

TEST(DispatchCommand, HandlesEachOfThe42NamesExactlyAndAnswersEveryCallOnce) {
  Fixture f;
  ASSERT_EQ(std::size(kAllNames), 42u);
  for (const char* name : kAllNames) {
    // Arguments that every reader accepts, so each call reaches its check and body.
    nlohmann::json args = {{"keys", nlohmann::json::object()}, {"company", false}, {"visible", true},
                           {"path", "/nowhere"}, {"language", "en"}, {"title", "t"}, {"height", 10},
                           {"appearance", "dark"}, {"id", "camera"}};
    auto result = f.call(name, "main", args, false);
    EXPECT_TRUE(result.handled) << name;
    EXPECT_TRUE(result.answer.has_value()) << name << " was not answered";
  }
  for (const std::string name : {"Page_state", "page_state ", " page_state", "PAGE_STATE", "page", "page_states",
                                 "browser_", "plugin:window|hide", ""}) {
    auto result = f.call(name, "main", nlohmann::json::object(), false);
    EXPECT_FALSE(result.handled) << "'" << name << "'";
    EXPECT_FALSE(result.answer.has_value()) << "'" << name << "' must be left for the bridge to answer";
  }
}

TEST(InvokeGate, RefusesEveryBrowserTabBeforeTheNameIsMatched) {
  Fixture f;
  f.urls["browser-"] = kStatus;
  f.urls["browser-main-0011223344556677-2"] = kStatus;
  f.urls["browser"] = kStatus;
  f.urls["Browser-x"] = kStatus;
  struct Case {
    const char* label;
    const char* command;
    bool refused;
  };
  const Case cases[] = {
      {"browser-", "page_state", true},
      {"browser-main-0011223344556677-2", "appearance_get", true},
      {"browser-main-0011223344556677-2", "no_such_command", true},
      {"browser", "appearance_get", false},
      {"Browser-x", "appearance_get", false},
  };
  for (const auto& c : cases) {
    auto result = f.call(c.command, c.label);
    std::string what = std::string(c.label) + " / " + c.command;
    if (c.refused) {
      EXPECT_TRUE(result.handled) << what;
      EXPECT_EQ(result.answer, std::make_pair(false, err("Not for sites"))) << what;
    } else {
      EXPECT_EQ(result.answer, std::make_pair(true, std::string(R"("system")"))) << what;
    }
  }
}

TEST(DispatchCommand, ReadsArgumentsBeforeTheCallerCheckWithTheExactTexts) {
  Fixture f;
  struct Case {
    const char* name;
    const char* command;
    std::optional<nlohmann::json> payload;  // none: raw bytes
    std::string error;
  };
  const Case cases[] = {
      {"missing key", "open_recent", nlohmann::json::object(),
       "invalid args `path` for command `open_recent`: command open_recent missing required key path"},
      {"bytes payload", "window_title", std::nullopt,
       "invalid args `title` for command `window_title`: command window_title expected a value for key title but the "
       "IPC call used a bytes payload"},
      {"string for boolean", "menu_words", nlohmann::json{{"company", "yes"}},
       "invalid args `company` for command `menu_words`: invalid type: string \"yes\", expected a boolean"},
      {"number for string", "language_set", nlohmann::json{{"language", 5}},
       "invalid args `language` for command `language_set`: invalid type: integer `5`, expected a string"},
      {"null for string", "appearance_set", nlohmann::json{{"appearance", nullptr}},
       "invalid args `appearance` for command `appearance_set`: invalid type: null, expected a string"},
      {"string for number", "panel_height", nlohmann::json{{"height", "10"}},
       "invalid args `height` for command `panel_height`: invalid type: string \"10\", expected f64"},
      {"array for keys", "menu_keys", nlohmann::json{{"keys", nlohmann::json::array()}},
       "invalid args `keys` for command `menu_keys`: invalid type: sequence, expected a map"},
      {"number among keys", "menu_keys", nlohmann::json{{"keys", {{"cmd:/fork", 1.5}}}},
       "invalid args `keys` for command `menu_keys`: invalid type: floating point `1.5`, expected a string"},
      {"any value for a target", "panel_open", nlohmann::json{{"target", true}}, "not allowed here"},
      {"bytes for an optional value", "panel_open", std::nullopt,
       "invalid args `target` for command `panel_open`: command panel_open expected a value for key target but the "
       "IPC call used a bytes payload"},
      {"task command reads too", "permissions_ask", nlohmann::json::object(),
       "invalid args `id` for command `permissions_ask`: command permissions_ask missing required key id"},
      {"then the check", "open_recent", nlohmann::json{{"path", "/x"}}, "not allowed here"},
      {"absent optional reaches the check", "panel_open", nlohmann::json::object(), "not allowed here"},
  };
  for (const auto& c : cases) {
    auto result = f.call(c.command, "foreign", c.payload);
    EXPECT_EQ(result.answer, std::make_pair(false, err(c.error))) << c.name;
  }
}

TEST(CallerChecks, CompareTheCallingAddressWithTheStatusPageAndHostOrigins) {
  struct Case {
    const char* url;
    bool status_page;
    bool page;
  };
  const Case cases[] = {
      {"corvantel-shell://localhost/index.html", true, true},
      {"corvantel-shell://localhost/other/path?q=1#f", true, true},
      {"corvantel-shell://localhost:1/index.html", false, false},
      {"corvantel-shell://user@localhost/index.html", false, false},
      {"corvantel-shell://:pw@localhost/index.html", false, false},
      {"corvantel-shell://elsewhere/index.html", false, false},
      {"http://127.0.0.1:4100/any/path", false, true},
      {"http://127.0.0.1:4101/app", false, false},
      {"https://127.0.0.1:4100/app", false, false},
      {"about:blank", false, false},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.urls["w"] = c.url;
    EXPECT_EQ(check_status_page_origin("w", f.services).has_value(), c.status_page) << c.url;
    EXPECT_EQ(check_page_origin("w", f.services).has_value(), c.page) << c.url;
    if (!c.page) {
      EXPECT_EQ(check_page_origin("w", f.services).error(), "not allowed here") << c.url;
    }
  }
  Fixture before_hosts;
  before_hosts.hosts_registered = false;
  EXPECT_FALSE(check_page_origin("host", before_hosts.services)) << "no Hosts yet: only the status page passes";
  EXPECT_TRUE(check_page_origin("main", before_hosts.services));
  EXPECT_FALSE(check_page_origin("gone", before_hosts.services)) << "an unreadable address is refused";
}

TEST(DispatchCommand, StatusPageCommandsRefuseHostPagesWhileUncheckedGettersAnswerAnyone) {
  Fixture f;
  f.services.page_alive = [](const std::string&, bool) -> Result<nlohmann::json> { return nullptr; };
  EXPECT_EQ(f.call("page_state", "host").answer, std::make_pair(false, err("not allowed here")));
  EXPECT_EQ(f.call("page_alive", "host", nlohmann::json{{"visible", true}}).answer,
            std::make_pair(true, std::string("null")));
  EXPECT_EQ(f.call("language_get", "foreign").answer, std::make_pair(true, std::string(R"("system")")));
  EXPECT_EQ(f.call("appearance_get", "foreign").answer, std::make_pair(true, std::string(R"("system")")));
  EXPECT_EQ(f.call("update_state", "host").answer, std::make_pair(false, err(kNotAvailable)))
      << "a command whose subsystem is not wired says so";
  EXPECT_EQ(f.call("browser_show", "foreign").answer, std::make_pair(false, err("not allowed here")));
}

TEST(DispatchCommand, TaskCommandsAnswerFromTheirTaskNotFromTheDispatcher) {
  Fixture f;
  std::deque<std::function<void()>> held;
  f.services.run_task = [&](std::function<void()> task) { held.push_back(std::move(task)); };
  f.services.pick_folder = [] { return std::optional<std::string>("/home/u/pick\xff"); };
  auto record = std::make_shared<std::optional<std::pair<bool, std::string>>>();
  Invocation inv{"pick_folder_path", nlohmann::json::object(), "main", "main",
                 platform::IpcReply([record](bool ok, std::string json) { *record = std::make_pair(ok, json); })};
  EXPECT_TRUE(dispatch_command(inv, f.services));
  EXPECT_FALSE(record->has_value()) << "answered before the task ran";
  ASSERT_EQ(held.size(), 1u);
  held.front()();
  EXPECT_EQ(*record, std::make_pair(true, std::string("\"/home/u/pick\xEF\xBF\xBD\"")));
}

TEST(DispatchCommand, UpdateApplyChecksItsCallerAtOnceAndRunsItsBodyOnAWorkerThatAnswers) {
  Fixture f;
  std::deque<std::function<void()>> held;
  f.services.run_task = [&](std::function<void()> task) { held.push_back(std::move(task)); };
  int bodies = 0;
  f.services.update_apply = [&]() -> Result<nlohmann::ordered_json> {
    ++bodies;
    return fail("No update is ready");
  };
  auto call = [&](const std::string& label, std::shared_ptr<std::optional<std::pair<bool, std::string>>> record) {
    Invocation inv{"update_apply", nlohmann::json::object(), label, label,
                   platform::IpcReply([record](bool ok, std::string json) { *record = std::make_pair(ok, json); })};
    EXPECT_TRUE(dispatch_command(inv, f.services));
  };

  auto refused = std::make_shared<std::optional<std::pair<bool, std::string>>>();
  call("foreign", refused);
  EXPECT_EQ(*refused, std::make_pair(false, err("not allowed here"))) << "the check runs on the calling thread";
  EXPECT_TRUE(held.empty()) << "a refused call starts no worker";

  auto answered = std::make_shared<std::optional<std::pair<bool, std::string>>>();
  call("host", answered);
  EXPECT_FALSE(answered->has_value()) << "the page's promise waits for the worker";
  EXPECT_EQ(bodies, 0) << "the body must not run on the calling thread";
  f.urls["host"] = "https://evil.example/";  // the page navigates away meanwhile: the check was at call time
  ASSERT_EQ(held.size(), 1u);
  held.front()();
  EXPECT_EQ(bodies, 1);
  EXPECT_EQ(*answered, std::make_pair(false, err("No update is ready")));
}

TEST(DispatchCommand, UpdateStateAnswersTheStatusWithItsKeysInOrder) {
  Fixture f;
  f.services.update_state = []() -> Result<nlohmann::ordered_json> {
    return nlohmann::ordered_json::parse(R"({"phase":"none","version":"","current":"","percent":0})");
  };
  EXPECT_EQ(f.call("update_state", "host").answer,
            std::make_pair(true, std::string(R"({"phase":"none","version":"","current":"","percent":0})")));
}

// The commands of opened links and permission queries as the program wires them.
TEST(LinkCommands, TakesAnswerOnceAfterTheCallerCheckAndPermissionQueriesAnswerAnEmptyList) {
  Fixture f;
  App app;
  app.states.manage<desktop::Permissions>();
  auto& joining = app.states.manage<desktop::Joining>();
  auto& connecting = app.states.manage<desktop::Connecting>();
  wire_link_commands(f.services, app);
  desktop::deliver_join_link(joining, {}, "https://team.example.com");
  desktop::deliver_connect_link(connecting, {}, {"st", "cd"});

  EXPECT_EQ(f.call("join_take", "foreign").answer, std::make_pair(false, err("not allowed here")));
  EXPECT_EQ(f.call("connect_take", "foreign").answer, std::make_pair(false, err("not allowed here")));
  EXPECT_EQ(f.call("join_take", "host").answer, std::make_pair(true, std::string(R"("https://team.example.com")")))
      << "a refused caller left the link in place";
  EXPECT_EQ(f.call("join_take", "main").answer, std::make_pair(true, std::string("null")));
  EXPECT_EQ(f.call("connect_take", "host").answer, std::make_pair(true, std::string(R"({"state":"st","code":"cd"})")));
  EXPECT_EQ(f.call("connect_take", "host").answer, std::make_pair(true, std::string("null")));

  struct Case {
    const char* name;
    const char* label;
    std::optional<nlohmann::json> payload;
    std::pair<bool, std::string> answer;
  };
  const Case cases[] = {
      {"list", "host", nlohmann::json::object(), {true, "[]"}},
      {"ask a known name", "main", nlohmann::json{{"id", "screen-recording"}}, {true, "[]"}},
      {"names are case-sensitive", "host", nlohmann::json{{"id", "Screen-Recording"}},
       {false, err("No permission Screen-Recording")}},
      {"no such permission", "host", nlohmann::json{{"id", "camera"}}, {false, err("No permission camera")}},
      {"the caller check comes before the name", "foreign", nlohmann::json{{"id", "camera"}},
       {false, err("not allowed here")}},
      {"id must be text", "host", nlohmann::json{{"id", 3}},
       {false, err("invalid args `id` for command `permissions_ask`: invalid type: integer `3`, expected a string")}},
      {"list from a foreign page", "foreign", nlohmann::json::object(), {false, err("not allowed here")}},
  };
  for (const auto& c : cases) {
    const char* command = std::string_view(c.name).starts_with("list") ? "permissions_list" : "permissions_ask";
    EXPECT_EQ(f.call(command, c.label, c.payload).answer, c.answer) << c.name;
  }
}

TEST(LinkCommands, APermissionRecordWritesIdThenStatus) {
  struct Case {
    desktop::PermissionRecord record;
    const char* json;
  };
  const Case cases[] = {
      {{desktop::PermissionId::Accessibility, 0}, R"({"id":"accessibility","status":"granted"})"},
      {{desktop::PermissionId::FullDiskAccess, 1}, R"({"id":"full-disk-access","status":"not-asked"})"},
      {{desktop::PermissionId::Automation, 2}, R"({"id":"automation","status":"denied"})"},
      {{desktop::PermissionId::Calendars, 255}, R"({"id":"calendars","status":"denied"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop::write_permission_record(c.record).dump(), c.json);
  for (auto name : {"accessibility", "screen-recording", "full-disk-access", "contacts", "calendars", "automation"}) {
    const auto id = desktop::permission_id(name);
    ASSERT_TRUE(id) << name;
    EXPECT_EQ(desktop::permission_name(*id), name);
  }
}

}  // namespace
}  // namespace corvantel::core
