// Host notices reaching the desktop: handle_notice wired to the real notification client, with a
// stand-in notification server on the test's private session bus.

#include "hosts/notice_notifications.hpp"

#include <gtest/gtest.h>

#include "platform/notifications.hpp"
#include "support/fake_window_shell.hpp"
#include "support/notification_server.hpp"

namespace corvantel::hosts {
namespace {

TEST(NoticeNotifications, ACurrentNoticeRaisesExactlyOneNotificationWithOnlyTitleAndBody) {
  test::StandInNotificationServer server(true);
  test::FakeWindowShell shell;
  shell.add_window("main", "http://127.0.0.1:1/");
  HostServices host_services;
  host_services.shell = &shell;
  host_services.login_path = std::make_shared<LoginPathCell>();
  HostRegistry registry(host_services, std::make_shared<InstalledHostCell>(), true, HostTimings{});
  Host host;
  host.generation = 2;
  registry.entries.emplace("main", std::move(host));

  NoticeServices services;
  services.window_has_focus = [&](const std::string& label) { return shell.has_focus(label); };
  services.show_notification = platform::show_notification;

  // Looked at in its focused window: not repeated. A stale generation: nothing.
  shell.set_focused("main");
  handle_notice(registry, services, "main", 2, R"({"title":"Seen","body":"x"})");
  handle_notice(registry, services, "main", 1, R"({"title":"Stale","body":"x","viewed":false})");
  shell.set_focused(std::nullopt);
  handle_notice(registry, services, "main", 2,
                R"({"kind":"pairing-replaced","computer":{"name":"<i>Studio</i>"},"sound":true,"pending":1})");

  const auto calls = server.calls();
  ASSERT_EQ(calls.size(), 1u);
  // No icon, no actions, no hints (so no sound); the peer's name is escaped for a server that
  // renders markup in bodies, and left as written in the title, which servers show as text.
  EXPECT_EQ(calls[0],
            "('Corvantel', 0, '', 'Replaced the pairing with <i>Studio</i>', "
            "'&lt;i&gt;Studio&lt;/i&gt; paired with this computer again with a new code, in place of the pairing it "
            "had.', [], {}, -1)");
}

}  // namespace
}  // namespace corvantel::hosts
