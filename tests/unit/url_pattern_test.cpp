#include "context/url_pattern.hpp"

#include <gtest/gtest.h>

#include "context/capabilities.hpp"
#include "context/label_glob.hpp"

namespace corvantel::context {
namespace {

TEST(LabelGlob, MatchesWholeLabelsCaseSensitivelyWithStarAsAnyRun) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  const Case cases[] = {
      {"*", "main", true},
      {"*", "", true},
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "xmain", false},
      {"", "", true},
      {"", "main", false},
      {"browser-*", "browser-main-0123456789abcdef-1", true},
      {"browser-*", "browser-", true},
      {"browser-*", "browse", false},
      {"*-1", "browser-main-1", true},
      {"b*r*-1", "browser-main-1", true},
      {"a*a", "a", false},  // the two anchors cannot share one character
      {"a*a", "aa", true},
      {"*ab*ab", "xabyab", true},
      {"*ab*ab", "xab", false},
      {"m?in", "main", false},  // only `*` is special
  };
  for (const auto& c : cases)
    EXPECT_EQ(LabelGlob(c.pattern).matches(c.label), c.matches) << c.pattern << " vs " << c.label;
}

TEST(UrlPattern, RefusesPatternsItCannotExpressWithATextNamingThePattern) {
  struct Case {
    const char* pattern;
    std::string_view error;
  };
  const Case cases[] = {
      {"127.0.0.1:41234/*", kErrorPatternNoScheme},
      {"*", kErrorPatternNoScheme},
      {"ht*p://127.0.0.1/*", kErrorPatternBadScheme},
      {"://127.0.0.1/*", kErrorPatternBadScheme},
      {"http://user:pw@127.0.0.1/*", kErrorPatternUserInfo},
      {"http://127.0.0.1:41234@evil/*", kErrorPatternUserInfo},
      {"http://127.0.0.1/*?token=*", kErrorPatternQuery},
      {"http://127.0.0.1/#top", kErrorPatternQuery},
      {"http:///*", kErrorPatternBadHost},
      {"http://:id.example.com/*", kErrorPatternBadHost},
      {"http://(a|b).example.com/*", kErrorPatternBadHost},
      {"http://[zz]/*", kErrorPatternBadHost},
      {"http://127.0.0.1:port/*", kErrorPatternBadPort},
      {"http://127.0.0.1:70000/*", kErrorPatternBadPort},
      {"http://127.0.0.1:/*", kErrorPatternBadPort},
      {"http://127.0.0.1/:name", kErrorPatternBadPath},
      {"http://127.0.0.1/(\\d+)", kErrorPatternBadPath},
      {"http://127.0.0.1/app{s}?", kErrorPatternQuery},
      {"http://127.0.0.1/app{s}", kErrorPatternBadPath},
  };
  for (const auto& c : cases) {
    auto pattern = UrlPattern::compile(c.pattern);
    ASSERT_FALSE(pattern) << c.pattern;
    EXPECT_EQ(pattern.error(), std::string(c.error) + ": " + c.pattern);
  }
}

TEST(UrlPattern, MatchesParsedSchemeHostPortAndPathNeverTextPrefixes) {
  struct Case {
    const char* name;
    const char* pattern;
    const char* address;
    bool matches;
  };
  const char* origin = "http://127.0.0.1:41234/*";
  const Case cases[] = {
      {"page with token", origin, "http://127.0.0.1:41234/?token=abc", true},
      {"deep path, fragment", origin, "http://127.0.0.1:41234/app/x#frag", true},
      {"no path", origin, "http://127.0.0.1:41234", true},
      {"host case", "http://LocalHost:41234/*", "http://localhost:41234/", true},
      {"user info with host evil", origin, "http://127.0.0.1:41234@evil/", false},
      {"user info on the right host", origin, "http://me@127.0.0.1:41234/", false},
      {"other port", origin, "http://127.0.0.1:41235/", false},
      {"longer port with the same prefix", origin, "http://127.0.0.1:412345/", false},
      {"host sharing a prefix", "http://127.0.0.1/*", "http://127.0.0.10/", false},
      {"host as a subdomain prefix", "http://example.com/*", "http://example.com.evil.net/", false},
      {"other scheme", origin, "https://127.0.0.1:41234/", false},
      {"default port both ways", "http://example.com/*", "http://example.com:80/a", true},
      {"explicit default port in pattern", "https://example.com:443/*", "https://example.com/", true},
      {"non-default port against a pattern without one", "http://example.com/*", "http://example.com:8080/", false},
      {"any port", "http://127.0.0.1:*/*", "http://127.0.0.1:5/", true},
      {"host wildcard", "https://*.example.com/*", "https://a.b.example.com/", true},
      {"host wildcard needs the dot", "https://*.example.com/*", "https://example.com/", false},
      {"literal path", "http://h/app", "http://h/app?x=1", true},
      {"literal path, longer address", "http://h/app", "http://h/app/more", false},
      {"path glob", "http://h/app/*", "http://h/app/", true},
      {"path glob, sibling", "http://h/app/*", "http://h/application", false},
      {"pattern without path is the root", "http://h", "http://h/", true},
      {"pattern without path, other path", "http://h", "http://h/x", false},
      {"ipv6", "http://[::1]:8000/*", "http://[::1]:8000/x", true},
      // A browser keeps a "%" that starts no escape as written; the page may still call.
      {"stray percent sign in the query", origin, "http://127.0.0.1:41234/?q=100%&token=a%zz", true},
      {"stray percent sign in the fragment", origin, "http://127.0.0.1:41234/#%", true},
      {"stray percent sign in the path", origin, "http://127.0.0.1:41234/files/100%.txt", true},
      {"stray percent sign does not hide the host", origin, "http://127.0.0.1:41234%@evil/", false},
      {"not an address", origin, "not a url", false},
      {"empty address", origin, "", false},
  };
  for (const auto& c : cases) {
    auto pattern = UrlPattern::compile(c.pattern);
    ASSERT_TRUE(pattern) << c.name << ": " << pattern.error();
    EXPECT_EQ(pattern->matches(std::string_view(c.address)), c.matches) << c.name;
  }
}

TEST(IsLocalPage, OnlyTheShellSchemeOnHostLocalhost) {
  struct Case {
    const char* address;
    bool local;
  };
  const Case cases[] = {
      {"corvantel-shell://localhost/index.html", true},
      {"corvantel-shell://localhost/", true},
      {"corvantel-shell://localhost", true},
      {"CORVANTEL-SHELL://LOCALHOST/index.html", true},
      {"corvantel-shell://evil/index.html", false},
      {"corvantel-shell://localhost@evil/index.html", false},
      {"corvantel-shell://localhost:8080/index.html", false},
      {"corvantel-shell://localhost.evil/index.html", false},
      {"corvantel-shellx://localhost/index.html", false},
      {"http://localhost/index.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_local_page(c.address), c.local) << c.address;
}

}  // namespace
}  // namespace corvantel::context
