// Join and connect links: which links they are, what is kept for the page, and taking it once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/connect.hpp"
#include "desktop/join.hpp"

namespace corvantel::desktop {
namespace {

std::string join_link(const std::string& team) { return "corvantel://join?team=" + team; }

TEST(JoinLink, KeepsOnlyTheOriginOfAnHttpsTeamOrOfPlainHttpOnThisComputer) {
  struct Case {
    std::string link;
    std::optional<std::string> origin;
  };
  const Case cases[] = {
      {join_link("http%3A%2F%2Flocalhost%3A8080%2Fteam%2F7%3Finvite%3Dx"), "http://localhost:8080"},
      {join_link("http://127.0.0.1/"), "http://127.0.0.1"},
      {join_link("https://team.example.com:443/join"), "https://team.example.com"},
      {join_link("https://team.example.com:8443/join"), "https://team.example.com:8443"},
      {join_link("https://Team.Example.com/"), "https://team.example.com"},
      {join_link("http://LOCALHOST:3000/"), "http://localhost:3000"},
      {"corvantel://join?team=https://a.example&team=https://b.example", "https://a.example"},
      {"corvantel://join?x=1&team=https://a.example#team=https://b.example", "https://a.example"},
      {"CORVANTEL://join?team=https://a.example", "https://a.example"},
      // read as a browser reads them: a bare "%" anywhere, another spelling of 127.0.0.1, a
      // web address without its slashes
      {"corvantel://join?team=https://a.example/100%&note=50%", "https://a.example"},
      {join_link("http://127.1/"), "http://127.0.0.1"},
      {join_link("https:team.example.com"), "https://team.example.com"},
      // http anywhere else, including addresses that only look like this computer
      {join_link("http://[::1]:8080/"), std::nullopt},
      {join_link("http://localhost.localdomain/"), std::nullopt},
      {join_link("http://localhost.evil.example/"), std::nullopt},
      {join_link("http://127.0.0.1.evil.example/"), std::nullopt},
      {join_link("http://localhost%2E/"), std::nullopt},
      {join_link("http%3A%2F%2Flocalhost%3A80%40evil.example%2F"), std::nullopt},
      {join_link("http://team.example.com/"), std::nullopt},
      // not a team address at all
      {join_link("ftp://team.example.com/"), std::nullopt},
      {join_link("javascript:alert(1)"), std::nullopt},
      {join_link("team.example.com"), std::nullopt},
      {join_link(""), std::nullopt},
      {"corvantel://join?team=nonsense&team=https://b.example", std::nullopt},
      {"corvantel://join", std::nullopt},
      {"corvantel://JOIN?team=https://a.example", std::nullopt},
      {"corvantel:join?team=https://a.example", std::nullopt},
      {"corvantel://open?team=https://a.example", std::nullopt},
      {"https://join?team=https://a.example", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_join_link(c.link), c.origin) << c.link;
}

TEST(ConnectLink, NeedsAValidStateAndDropsAnInvalidCode) {
  const std::string long_value(512, 'a');
  struct Case {
    std::string link;
    std::optional<ConnectLink> expected;
  };
  const Case cases[] = {
      {"corvantel://connect?state=s1&code=c-._~Z9", ConnectLink{"s1", "c-._~Z9"}},
      {"corvantel://connect?state=s1", ConnectLink{"s1", std::nullopt}},
      {"corvantel://connect?state=s1&code=a+b", ConnectLink{"s1", std::nullopt}},
      {"corvantel://connect?state=s1&code=", ConnectLink{"s1", std::nullopt}},
      {"corvantel://connect?state=s1&code=" + long_value + "b", ConnectLink{"s1", std::nullopt}},
      {"corvantel://connect?state=" + long_value + "&code=" + long_value, ConnectLink{long_value, long_value}},
      {"corvantel://connect?state=a%7Eb", ConnectLink{"a~b", std::nullopt}},
      {"corvantel://connect?state=s1&code=c1&note=100%", ConnectLink{"s1", "c1"}},
      {"corvantel://connect?state=s1&code=%zz", ConnectLink{"s1", std::nullopt}},
      {"corvantel://connect?code=c&state=s&state=x", ConnectLink{"s", "c"}},
      {"corvantel://connect?state=a%2Bb", std::nullopt},
      {"corvantel://connect?state=" + long_value + "b", std::nullopt},
      {"corvantel://connect?state=&code=c", std::nullopt},
      {"corvantel://connect?state=%C3%A9", std::nullopt},
      {"corvantel://connect?state=a/b", std::nullopt},
      {"corvantel://connect?code=c", std::nullopt},
      {"corvantel://connect?state=bad%21&state=good", std::nullopt},
      {"corvantel://Connect?state=s", std::nullopt},
      {"corvantel://join?state=s", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_connect_link(c.link), c.expected) << c.link.substr(0, 80);
}

struct RecordedDelivery {
  std::vector<std::string> calls;
  LinkDelivery delivery;
  RecordedDelivery() {
    delivery.open_main_window = [this] { calls.push_back("open main"); };
    delivery.send_page_event = [this](const std::string& label, std::string_view event, const std::string& detail) {
      calls.push_back(label + " " + std::string(event) + " " + detail);
    };
  }
};

TEST(JoinLink, TheLatestDeliveryIsTakenOnceAfterTheMainWindowIsToldOfIt) {
  Joining joining;
  RecordedDelivery recorded;
  deliver_join_link(joining, recorded.delivery, "https://a.example");
  deliver_join_link(joining, recorded.delivery, "https://b.example");
  EXPECT_EQ(recorded.calls, (std::vector<std::string>{"open main", R"(main corvantel:join "https://a.example")",
                                                      "open main", R"(main corvantel:join "https://b.example")"}));
  EXPECT_EQ(join_take(joining).dump(), R"("https://b.example")");
  EXPECT_EQ(join_take(joining).dump(), "null");

  // At launch setup leaves opening the window to itself: the delivery only keeps and tells.
  recorded.calls.clear();
  LinkDelivery at_launch = recorded.delivery;
  at_launch.open_main_window = nullptr;
  deliver_join_link(joining, at_launch, "https://c.example");
  EXPECT_EQ(recorded.calls, (std::vector<std::string>{R"(main corvantel:join "https://c.example")"}));
}

TEST(ConnectLink, ThePageHearsNullAndTakesStateThenCodeOnce) {
  Connecting connecting;
  RecordedDelivery recorded;
  deliver_connect_link(connecting, recorded.delivery, {"first", "c1"});
  deliver_connect_link(connecting, recorded.delivery, {"second", "c2"});
  EXPECT_EQ(recorded.calls.back(), "main corvantel:connect null") << "state and code never travel in the event";
  EXPECT_EQ(connect_take(connecting).dump(), R"({"state":"second","code":"c2"})");
  EXPECT_EQ(connect_take(connecting).dump(), "null");

  deliver_connect_link(connecting, recorded.delivery, {"only", std::nullopt});
  EXPECT_EQ(connect_take(connecting).dump(), R"({"state":"only"})");
}

}  // namespace
}  // namespace corvantel::desktop
