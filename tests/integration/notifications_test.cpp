// Desktop notifications against a stand-in notification server on the test's private session bus.

#include "platform/notifications.hpp"

#include <gtest/gtest.h>

#include "support/notification_server.hpp"

namespace corvantel::platform {
namespace {

using test::StandInNotificationServer;

TEST(Notifications, OneNotifyCallWithOnlyTitleAndBody) {
  StandInNotificationServer server(false);
  show_notification("Studio wants to pair with this computer", "Open Corvantel to compare the six digits <b>now</b>.");
  auto calls = server.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0],
            "('Corvantel', 0, '', 'Studio wants to pair with this computer', "
            "'Open Corvantel to compare the six digits <b>now</b>.', [], {}, -1)");
}

TEST(Notifications, BodiesAreEscapedForServersThatRenderMarkup) {
  StandInNotificationServer server(true);
  show_notification("Done", "a <b>bold</b> & odd <a href='x'>link</a>");
  auto calls = server.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("'a &lt;b&gt;bold&lt;/b&gt; &amp; odd &lt;a href=&apos;x&apos;&gt;link&lt;/a&gt;'"),
            std::string::npos)
      << calls[0];
}

}  // namespace
}  // namespace corvantel::platform
