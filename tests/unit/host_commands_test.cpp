// `host_address` as the program answers it: the dispatcher with the program's own wiring of the
// hosts, a real registry and a recording window shell for the callers' addresses.

#include <gtest/gtest.h>

#include "app/host_command_wiring.hpp"
#include "core/dispatcher.hpp"
#include "hosts/hosts.hpp"
#include "platform/web_context.hpp"
#include "support/fake_window_shell.hpp"
#include "support/temp_home.hpp"

namespace corvantel::core {
namespace {

constexpr const char* kHostPage = "http://127.0.0.1:8123/app?token=t";

class HostAddressCommand : public testing::Test {
 protected:
  HostAddressCommand() {
    hosts::HostServices services;
    services.shell = &shell;
    services.service_program = [] { return std::filesystem::path("/nonexistent"); };
    services.config_folder = [this] { return std::optional(tree.config_home()); };
    services.login_path = std::make_shared<hosts::LoginPathCell>();
    registry.emplace(services, std::make_shared<hosts::InstalledHostCell>(), true);
    commands.webview_url = [this](const std::string& label) { return shell.webview_url(label); };
    wire_host_commands(commands, [this]() -> hosts::Hosts* { return registered ? &*registry : nullptr; });
  }

  // The page address the watch records when the host announces it, or none after its output ended.
  void set_page(const std::optional<std::string>& page) {
    auto& r = *registry->registry();
    std::lock_guard lock(r.lock);
    auto& host = r.entries.at("main");
    host.page = page;
    if (page) host.last_page = page;
  }

  // The answer: the address, or "error: " and the error text.
  std::string ask(const std::string& label) {
    std::optional<std::pair<bool, std::string>> answer;
    Invocation inv{"host_address", nlohmann::json::object(), label, label,
                   platform::IpcReply([&](bool ok, std::string json) { answer = std::make_pair(ok, json); })};
    EXPECT_TRUE(dispatch_command(inv, commands));
    if (!answer) return "no answer";
    auto text = nlohmann::json::parse(answer->second).get<std::string>();
    return answer->first ? text : "error: " + text;
  }

  test::TempHome tree;
  test::FakeWindowShell shell;
  std::optional<hosts::Hosts> registry;
  bool registered = true;
  CommandServices commands;
};

TEST_F(HostAddressCommand, AnswersTheOwnHostsPageOrTheHostWhoseOriginTheCallerShows) {
  shell.add_window("main", platform::kStatusPageUrl);
  shell.add_window("quick", "http://127.0.0.1:8123/quick");
  shell.add_window("foreign", "http://127.0.0.1:9999/");
  hosts::start_host(*registry, "main", "/work/site", false);

  // Before the host has announced a page nothing knows its origin, so only the status page passes.
  EXPECT_EQ(ask("main"), "error: not ready");
  EXPECT_EQ(ask("quick"), "error: not allowed here");

  set_page(kHostPage);
  shell.set_url("main", kHostPage);
  struct Case {
    const char* label;
    std::string answer;
  };
  const Case ready[] = {
      {"main", kHostPage},
      {"quick", kHostPage},  // no host of its own: the host whose origin it shows
      {"foreign", "error: not allowed here"},
      {"missing", "error: not allowed here"},
  };
  for (const auto& c : ready) EXPECT_EQ(ask(c.label), c.answer) << c.label;

  // The service's output ended and the host starts again: its last page keeps both callers in,
  // and neither gets an address until the host announces one.
  set_page(std::nullopt);
  EXPECT_EQ(ask("main"), "error: not ready");
  EXPECT_EQ(ask("quick"), "error: not ready");

  registered = false;  // before setup has registered the hosts
  EXPECT_EQ(ask("main"), "error: not allowed here");
}

}  // namespace
}  // namespace corvantel::core
