// The panel commands against a recording window shell, called through the dispatcher as a page
// calls them.

#include "desktop/panel.hpp"

#include <gtest/gtest.h>

#include "core/dispatcher.hpp"
#include "platform/url.hpp"
#include "platform/web_context.hpp"
#include "support/fake_window_shell.hpp"

namespace corvantel::desktop {
namespace {

constexpr const char* kHostPage = "http://127.0.0.1:4100/?token=one";

class PanelCommands : public testing::Test {
 protected:
  PanelCommands() {
    services.shell = &shell;
    services.panel = &panel;
    services.show_window = [this](const std::string& label) { shell.focus(label); };
    services.send_page_event_and_focus = [this](const std::string& label, const std::string& event,
                                                const std::string& detail) {
      events.push_back(label + " " + event + " " + detail);
    };
    commands.webview_url = [this](const std::string& label) { return shell.webview_url(label); };
    commands.hosts_registered = [] { return true; };
    commands.is_host_origin = [](const std::string& url) { return platform::same_origin(url, kHostPage); };
    commands.panel_height = [this](double height) { return panel_height(services, height); };
    commands.panel_open = [this](const std::optional<nlohmann::json>& target) { return panel_open(services, target); };
    shell.add_window("main", kHostPage);
  }

  // The answer as (ok, JSON text).
  std::pair<bool, std::string> call(const std::string& name, const std::string& caller, nlohmann::json args) {
    auto answer = std::make_shared<std::pair<bool, std::string>>();
    core::Invocation inv{name, std::move(args), caller, caller,
                         platform::IpcReply([answer](bool ok, std::string json) { *answer = {ok, json}; })};
    EXPECT_TRUE(core::invoke_gate(inv, commands)) << name;
    return *answer;
  }

  test::FakeWindowShell shell;
  Panel panel;
  PanelServices services;
  core::CommandServices commands;
  std::vector<std::string> events;
};

TEST_F(PanelCommands, HeightIsClampedToThePanelsRangeAndAnsweredNullWithOrWithoutAPanel) {
  EXPECT_EQ(call("panel_height", "main", {{"height", 300}}), std::make_pair(true, std::string("null")));
  EXPECT_TRUE(shell.texts("size", "panel").empty()) << "no panel window, no request";

  shell.add_window("panel", kHostPage);
  struct Case {
    double height;
    const char* size;
  };
  const Case cases[] = {{90, "340x120"}, {120, "340x120"}, {300, "340x300"}, {300.4, "340x300"},
                        {560, "340x560"}, {1000, "340x560"}, {-5, "340x120"}, {1e300, "340x560"}};
  for (const auto& c : cases) {
    shell.clear_requests();
    EXPECT_EQ(call("panel_height", "panel", {{"height", c.height}}), std::make_pair(true, std::string("null")));
    EXPECT_EQ(shell.texts("size", "panel"), std::vector<std::string>{c.size}) << c.height;
  }
}

TEST_F(PanelCommands, OpenHidesThePanelAndBringsTheFolderWindowWithItsTarget) {
  shell.add_window("panel", kHostPage);
  struct Case {
    const char* name;
    nlohmann::json args;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"no target", nlohmann::json::object(), {}},
      {"null target", {{"target", nullptr}}, {}},
      {"string target", {{"target", "session/7"}}, {"main corvantel:select \"session/7\""}},
      {"object target, keys in byte order",
       {{"target", {{"view", "files"}, {"path", "a/b"}}}},
       {"main corvantel:select {\"path\":\"a/b\",\"view\":\"files\"}"}},
  };
  for (const auto& c : cases) {
    shell.clear_requests();
    events.clear();
    EXPECT_EQ(call("panel_open", "panel", c.args), std::make_pair(true, std::string("null"))) << c.name;
    EXPECT_EQ(shell.texts("hide", "panel").size(), 1u) << c.name;
    EXPECT_EQ(shell.texts("focus", "main").size(), 1u) << c.name;
    EXPECT_EQ(events, c.events) << c.name;
  }
}

TEST_F(PanelCommands, ACallerOfAnotherOriginIsRefusedAfterItsArgumentsAndChangesNothing) {
  shell.add_window("panel", kHostPage);
  shell.add_window("stranger", "http://127.0.0.1:4999/");
  shell.clear_requests();
  const std::string refused = nlohmann::json("not allowed here").dump();
  EXPECT_EQ(call("panel_height", "stranger", {{"height", 200}}), std::make_pair(false, refused));
  EXPECT_EQ(call("panel_open", "stranger", {{"target", "x"}}), std::make_pair(false, refused));
  EXPECT_EQ(call("panel_height", "stranger", {{"height", "tall"}}).second,
            nlohmann::json("invalid args `height` for command `panel_height`: invalid type: string \"tall\", expected f64")
                .dump())
      << "the argument error comes first";
  EXPECT_TRUE(shell.requests().empty());
  EXPECT_TRUE(events.empty());

  // The status page may call them too.
  shell.set_url("stranger", platform::kStatusPageUrl);
  EXPECT_EQ(call("panel_height", "stranger", {{"height", 200}}), std::make_pair(true, std::string("null")));
}

TEST_F(PanelCommands, ThePanelFollowsItsHostOnlyFromAnAddressItWasGiven) {
  shell.add_window("panel", kHostPage);
  update_panel_window(services, "http://127.0.0.1:4100/?token=two");
  EXPECT_TRUE(shell.texts("eval", "panel").empty()) << "nothing stores a first address";

  panel.url = kHostPage;
  update_panel_window(services, "http://127.0.0.1:4100/?token=two#top");
  auto evals = shell.texts("eval", "panel");
  ASSERT_EQ(evals.size(), 1u);
  EXPECT_NE(evals[0].find("\"http://127.0.0.1:4100/?token=two&panel=1#top\""), std::string::npos) << evals[0];
  EXPECT_EQ(panel.url, "http://127.0.0.1:4100/?token=two#top");

  update_panel_window(services, "http://127.0.0.1:4200/?token=three");
  EXPECT_EQ(shell.texts("eval", "panel").size(), 1u) << "another origin is left alone";
  EXPECT_EQ(panel.url, "http://127.0.0.1:4100/?token=two#top");
}

}  // namespace
}  // namespace corvantel::desktop
