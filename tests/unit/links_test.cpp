#include "desktop/links.hpp"

#include <gtest/gtest.h>

#include "platform/url.hpp"

namespace corvantel::desktop {
namespace {

constexpr const char* kHostPage = "http://127.0.0.1:4100/app";

struct FakeLinks {
  LinkServices services;
  bool hosts_registered = true;
  bool post_works = true;
  std::vector<std::string> opened;
  std::vector<core::ConfirmPrompt> prompts;

  FakeLinks() {
    core::clear_link_dialog_flag();
    services.hosts_registered = [this] { return hosts_registered; };
    services.is_host_origin = [](const std::string& url) { return platform::same_origin(url, kHostPage); };
    services.open_external_link = [this](const std::string& url) -> Result<void> {
      opened.push_back(url);
      return fail("launcher failure is ignored");
    };
    services.post_open_elsewhere_prompt = [this](core::ConfirmPrompt prompt) {
      if (!post_works) return false;
      prompts.push_back(std::move(prompt));
      return true;
    };
  }
  ~FakeLinks() { core::clear_link_dialog_flag(); }
};

TEST(OnNavigation, AdmitsShellAndHostPagesAndRoutesTheRestByClass) {
  struct Case {
    const char* url;
    bool admitted;
    const char* outcome;  // "open", "ask" or "" for nothing
  };
  const Case cases[] = {
      {"corvantel-shell://localhost/index.html", true, ""},
      {"corvantel-shell://localhost/other?x#y", true, ""},
      {"corvantel-shell://elsewhere/index.html", false, "ask"},
      {"corvantel-shell://user@localhost/index.html", false, "ask"},
      {"http://127.0.0.1:4100/other/path", true, ""},
      {"http://127.0.0.1:4101/app", false, "open"},
      {"https://example.com/", false, "open"},
      {"MAILTO:someone@example.com", false, "open"},
      {"about:blank", true, ""},
      {"data:text/html,hi", true, ""},
      {"blob:http://127.0.0.1:4100/1234", true, ""},
      {"file:///etc/passwd", false, ""},
      {"javascript:alert(1)", false, ""},
      {"vbscript:x", false, ""},
      {"corvantel://join?team=x", false, "ask"},
      {"zoommtg://meet", false, "ask"},
  };
  for (const auto& c : cases) {
    FakeLinks f;
    EXPECT_EQ(on_navigation(f.services, "main", c.url, true), c.admitted) << c.url;
    std::string outcome = !f.opened.empty() ? "open" : !f.prompts.empty() ? "ask" : "";
    EXPECT_EQ(outcome, c.outcome) << c.url;
    if (!f.prompts.empty()) {
      EXPECT_EQ(f.prompts[0].label, "main") << c.url;
      EXPECT_EQ(f.prompts[0].title, "Open in another app?") << c.url;
      EXPECT_EQ(f.prompts[0].body, std::string("A page wants to open this in another app:\n\n") + c.url) << c.url;
    }
  }
}

TEST(OnNavigation, BeforeHostsExistAnyWebAddressIsRefusedAndOpenedOutside) {
  FakeLinks f;
  f.hosts_registered = false;
  EXPECT_FALSE(on_navigation(f.services, "main", kHostPage, true));
  EXPECT_EQ(f.opened, std::vector<std::string>{kHostPage});
}

TEST(OnNavigation, ARefusedNavigationWithoutAUserGestureOpensNothing) {
  // A sub-frame (which WebKitGTK does not tell apart from the main frame) navigating by script.
  FakeLinks f;
  EXPECT_FALSE(on_navigation(f.services, "main", "mailto:x@example.com", false));
  EXPECT_FALSE(on_navigation(f.services, "main", "corvantel://join?team=x", false));
  on_new_window(f.services, "main", "https://example.com/", false);
  EXPECT_TRUE(f.opened.empty());
  EXPECT_TRUE(f.prompts.empty());
  EXPECT_FALSE(core::link_dialog_flag_raised());
}

TEST(OnNewWindow, NeverAdmitsAndRoutesEvenHostPages) {
  FakeLinks f;
  on_new_window(f.services, "main", kHostPage, true);
  on_new_window(f.services, "main", "about:blank", true);
  EXPECT_EQ(f.opened, std::vector<std::string>{kHostPage});
}

TEST(RouteExternalLink, OneAskDialogAtATime) {
  FakeLinks f;
  route_external_link(f.services, "main", "corvantel://one");
  route_external_link(f.services, "main", "corvantel://two");
  ASSERT_EQ(f.prompts.size(), 1u) << "the second request is dropped, not queued";
  EXPECT_EQ(f.prompts[0].target, "corvantel://one");
  core::clear_link_dialog_flag();  // the dialog was answered
  route_external_link(f.services, "main", "corvantel://three");
  EXPECT_EQ(f.prompts.size(), 2u);

  FakeLinks failing;
  failing.post_works = false;
  route_external_link(failing.services, "main", "corvantel://x");
  EXPECT_FALSE(core::link_dialog_flag_raised()) << "a failed post must lower the flag again";
}

TEST(ShortenForDialog, CutsAt300CharactersNotBytes) {
  const std::string three_hundred(300, 'a');
  EXPECT_EQ(core::shorten_for_dialog(three_hundred), three_hundred);
  EXPECT_EQ(core::shorten_for_dialog(three_hundred + "b"), three_hundred + "\u2026");
  std::string wide;
  for (int i = 0; i < 301; ++i) wide += "\u00e9";
  EXPECT_EQ(core::shorten_for_dialog(wide), wide.substr(0, 600) + "\u2026");
  EXPECT_EQ(core::shorten_for_dialog(""), "");

  FakeLinks f;  // the dialog shows the short form; "Open" gets the whole address
  std::string long_url = "corvantel://" + std::string(400, 'x');
  route_external_link(f.services, "main", long_url);
  ASSERT_EQ(f.prompts.size(), 1u);
  EXPECT_EQ(f.prompts[0].target, long_url);
  EXPECT_TRUE(f.prompts[0].body.ends_with(long_url.substr(0, 300) + "\u2026"));
}

}  // namespace
}  // namespace corvantel::desktop
