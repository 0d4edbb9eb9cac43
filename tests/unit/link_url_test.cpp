// Addresses from outside, read as a browser reads them, and the parts written here: form decoding
// of query pairs and origins. File addresses and folder links are tabled with folder_from_link.

#include "platform/link_url.hpp"

#include <gtest/gtest.h>

namespace corvantel::platform {
namespace {

TEST(LinkUrl, ReadsAbsoluteAddressesTheWayABrowserWouldBeforeParsing) {
  struct Case {
    std::string text;
    bool parses;
    std::string scheme;
    std::optional<std::string> host;
    std::optional<std::string> query;
  };
  const Case cases[] = {
      {"corvantel://open?folder=/p", true, "corvantel", "open", "folder=/p"},
      {"CorVantel://OPEN/?x=1", true, "corvantel", "OPEN", "x=1"},
      {"  \x01" "corvantel://open?folder=/p \n", true, "corvantel", "open", "folder=/p"},
      {"corvantel://op\ten?fol\nder=/p", true, "corvantel", "open", "folder=/p"},
      {"HTTPS://Team.EXAMPLE.com/x", true, "https", "team.example.com", std::nullopt},
      {"corvantel:open?folder=/p", true, "corvantel", std::nullopt, "folder=/p"},
      {"file:///home/u", true, "file", "", std::nullopt},
      {"file://LOCALHOST/home/u", true, "file", "", std::nullopt},
      // a "%" that starts no escape is kept, as a browser keeps it
      {"corvantel://open?folder=/home/u/100%", true, "corvantel", "open", "folder=/home/u/100%"},
      {"corvantel://open?folder=%zz&x=%4", true, "corvantel", "open", "folder=%zz&x=%4"},
      {"corvantel://op%en?x", true, "corvantel", "op%en", "x"},
      // what a browser escapes in a query is escaped here too, and decodes back to the same bytes
      {"corvantel://open?folder=/a b\"<>\xC3\xA9", true, "corvantel", "open", "folder=/a%20b%22%3C%3E%C3%A9"},
      {std::string("corvantel://open?folder=/a\0/b", 29), false, "", std::nullopt, std::nullopt},
      {"/home/u/p", false, "", std::nullopt, std::nullopt},
      {"not a link", false, "", std::nullopt, std::nullopt},
      {"", false, "", std::nullopt, std::nullopt},
      {"https://h.example:99999/", false, "", std::nullopt, std::nullopt},
      {"https://a b.example/", false, "", std::nullopt, std::nullopt},
      {"corvantel://op<en?x", false, "", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto url = parse_link_url(c.text);
    ASSERT_EQ(url.has_value(), c.parses) << c.text;
    if (!url) continue;
    EXPECT_EQ(url->scheme, c.scheme) << c.text;
    EXPECT_EQ(url->host, c.host) << c.text;
    EXPECT_EQ(url->query, c.query) << c.text;
  }
}

TEST(LinkUrl, FirstQueryValueDecodesFormPairsAndOnlyTheFirstCounts) {
  struct Case {
    const char* query;
    const char* name;
    std::optional<std::string> value;
  };
  // Links that name folders through these pairs are tabled with folder_from_link.
  const Case cases[] = {
      {"", "folder", std::nullopt},
      {"a=1&&b=2", "b", "2"},
      {"fol+der=/p&fol der=/q", "fol der", "/p"},
      {"state=a=b", "state", "a=b"},
      {"state=%7E%2B+", "state", "~+ "},
      {"folder=%4", "folder", "%4"},
      {"folder=100%", "folder", "100%"},
      {"folder=%G1", "folder", "%G1"},
  };
  for (const auto& c : cases) EXPECT_EQ(first_query_value(c.query, c.name), c.value) << c.query;
}

TEST(LinkUrl, OriginsAreWrittenAsBrowsersWriteThem) {
  struct Case {
    const char* text;
    std::optional<std::string> origin;
  };
  const Case cases[] = {
      {"http://localhost:8080/a/b?q=1#f", "http://localhost:8080"},
      {"http://127.0.0.1/", "http://127.0.0.1"},
      {"http://localhost:80/", "http://localhost"},
      {"https://Team.Example.COM:443/x", "https://team.example.com"},
      {"https://team.example.com:0443/", "https://team.example.com"},
      {"https://team.example.com:8443/", "https://team.example.com:8443"},
      {"https://user:secret@team.example.com/", "https://team.example.com"},
      {"https://[::1]:8443/", "https://[::1]:8443"},
      // a host with several spellings is written as browsers write it (found by fuzzing)
      {"https://[::0]:443/x", "https://[::]"},
      {"https://[0:0:0:0:0:0:0:1]/", "https://[::1]"},
      {"https://[::FFFF:192.168.0.1]/", "https://[::ffff:c0a8:1]"},
      {"https://0x7f.1/", "https://127.0.0.1"},
      {"https://1.2.3/", "https://1.2.0.3"},
      {"https://1.2.3.256/", std::nullopt},  // refused, as by a browser
      {"https://b\xC3\xBC" "cher.example/", "https://xn--bcher-kva.example"},
      {"https://h%41.example/", "https://ha.example"},
      {"http://127.0.0.1:443/", "http://127.0.0.1:443"},
      {"https://[fe80::1%25eth0]/", std::nullopt},
      {"https://a b.example/", std::nullopt},
      {"https://h%2Fx.example/", std::nullopt},
      {"https://h%7Cx.example/", std::nullopt},
      // slashes a browser adds or ignores after a web scheme
      {"https:///path", "https://path"},
      {"https:team.example.com", "https://team.example.com"},
      {"ftp://team.example.com/", std::nullopt},
      {"file:///home/u", std::nullopt},
      {"corvantel://join", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto url = parse_link_url(c.text);
    EXPECT_EQ(url ? link_origin(*url) : std::nullopt, c.origin) << c.text;
  }
}

}  // namespace
}  // namespace corvantel::platform
