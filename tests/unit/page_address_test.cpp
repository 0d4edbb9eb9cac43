#include "hosts/page_address.hpp"

#include <gtest/gtest.h>

#include "hosts/host_status.hpp"

namespace corvantel::hosts {
namespace {

TEST(PageAddress, ParsesAndWritesBackAbsoluteAddresses) {
  struct Case {
    const char* text;
    std::optional<std::string> written;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:8123", "http://127.0.0.1:8123/"},
      {"HTTP://LocalHost:80/a?b#c", "http://localhost/a?b#c"},
      {"https://[::1]:9000/x", "https://[::1]:9000/x"},
      {"corvantel-shell://localhost/index.html", "corvantel-shell://localhost/index.html"},
      {"http://user:pw@127.0.0.1:1/", "http://user:pw@127.0.0.1:1/"},
      {"http:///127.0.0.1:1/", "http://127.0.0.1:1/"},
      // Only a special scheme skips a third slash: here the host is empty and "localhost" a path.
      {"corvantel-shell:///localhost/index.html", "corvantel-shell:///localhost/index.html"},
      {"other://:8/x", "other://:8/x"},
      {"file:///tmp/x", "file:///tmp/x"},
      {"file:/tmp/x", "file:/tmp/x"},
      {"not a url", std::nullopt},
      {"/relative/path", std::nullopt},
      {"http://", std::nullopt},
      {"http://127.0.0.1:70000/", std::nullopt},
      {"http://127.0.0.1:8a/", std::nullopt},
      {"http://a b/", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = parse_page_address(c.text);
    EXPECT_EQ(parsed ? std::optional(parsed->text()) : std::nullopt, c.written) << c.text;
  }
}

TEST(PageAddress, SameOriginFollowsTheUrlStandard) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:8123/a", "http://127.0.0.1:8123/b?c", true},
      {"http://127.0.0.1:8123/", "http://127.0.0.1:8124/", false},
      {"http://localhost/", "http://localhost:80/", true},
      {"http://127.0.0.1/", "https://127.0.0.1/", false},
      {"http://LOCALHOST:1/", "http://localhost:1/", true},
      {"blob:http://127.0.0.1:1/uuid", "http://127.0.0.1:1/", true},
      {"corvantel-shell://localhost/index.html", "corvantel-shell://localhost/index.html", false},
      {"file:///tmp/a", "file:///tmp/a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_origin(std::string_view(c.a), std::string_view(c.b)), c.same) << c.a << " vs " << c.b;
}

TEST(PageAddress, StatusPageAndLoopbackAddresses) {
  struct Case {
    const char* text;
    bool status;
    bool loopback;
  };
  const std::vector<Case> cases = {
      {"corvantel-shell://localhost/index.html", true, false},
      {"corvantel-shell://localhost/other?x#y", true, false},
      {"corvantel-shell://user@localhost/index.html", false, false},
      {"corvantel-shell:///localhost/index.html", false, false},
      {"corvantel-shell://other/index.html", false, false},
      {"http://localhost/index.html", false, true},
      {"http://127.0.0.1:8123/", false, true},
      {"https://[::1]:8123/", false, true},
      {"http://127.0.0.2:8123/", false, false},
      {"http://example.com/", false, false},
      {"ftp://127.0.0.1/", false, false},
      // Capabilities never match an address with user information: its page could call nothing.
      {"http://user:pw@127.0.0.1/", false, false},
      {"http://user@localhost:8123/", false, false},
      {"http://:pw@[::1]:8123/", false, false},
  };
  for (const auto& c : cases) {
    auto parsed = parse_page_address(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(is_status_page(*parsed), c.status) << c.text;
    EXPECT_EQ(is_loopback_web_address(*parsed), c.loopback) << c.text;
  }
}

TEST(HostStatusJson, KeysInOrderCompactAndEscaped) {
  HostStatus status{"/work/\"q\"\\", "site", HostPhase::Starting, "line\nbreak", std::nullopt, std::nullopt};
  EXPECT_EQ(host_status_json(status),
            R"({"folder":"/work/\"q\"\\","name":"site","phase":"starting","message":"line\nbreak","readyAt":null,"version":null})");
  status.phase = HostPhase::Ready;
  status.ready_at = 1765929600123;
  status.version = "";
  EXPECT_EQ(host_status_json(status),
            R"({"folder":"/work/\"q\"\\","name":"site","phase":"ready","message":"line\nbreak","readyAt":1765929600123,"version":""})");
}

TEST(HostAddressScript, PassesTheAddressAsAStringLiteral) {
  EXPECT_EQ(host_address_script("http://127.0.0.1:1/'\""),
            "window.corvantelHostAddress ? (window.corvantelHostAddress(\"http://127.0.0.1:1/'\\\"\") || "
            "window.dispatchEvent(new Event('online'))) : (window.location.replace(\"http://127.0.0.1:1/'\\\"\"), "
            "window.location.reload())");
}

}  // namespace
}  // namespace corvantel::hosts
