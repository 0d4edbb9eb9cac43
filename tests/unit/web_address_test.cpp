#include "base/web_address.hpp"

#include <gtest/gtest.h>

namespace corvantel {
namespace {

// Expected addresses were checked against an independent URL Standard parser (a JavaScript
// engine's URL class). An expected text starting "!" is the error text.
TEST(WebAddress, ParsesAndNormalisesAsBrowsersDo) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      // scheme and host lower-cased, "/" added, default ports dropped, white space and tabs
      {"HTTP://EXAMPLE.COM", "http://example.com/"},
      {"  http://example.com/\t\npath  ", "http://example.com/path"},
      {"http://example.com:80/", "http://example.com/"},
      {"https://example.com:0443/", "https://example.com/"},
      {"http://example.com:8080", "http://example.com:8080/"},
      {"http://example.com:/", "http://example.com/"},
      {"http:\\\\host\\a\\b", "http://host/a/b"},
      {"http:host", "http://host/"},
      {"http:///x", "http://x/"},
      // paths: dot segments (also percent-encoded), encoding of what must be
      {"https://Example.com:443/a/./b/../c?x=1 2#f g", "https://example.com/a/c?x=1%202#f%20g"},
      {"http://example.com/%2e%2E/x", "http://example.com/x"},
      {"http://example.com/a/%2e./b", "http://example.com/b"},
      {"http://example.com/\xC3\xA4?\xC3\xA4#\xC3\xA4", "http://example.com/%C3%A4?%C3%A4#%C3%A4"},
      {"http://example.com/?'\"<>`", "http://example.com/?%27%22%3C%3E`"},
      {"http://h/{}^`|", "http://h/%7B%7D^%60|"},
      // user information
      {"http://user:pa:ss@host/", "http://user:pa%3Ass@host/"},
      {"http://@host/", "http://host/"},
      {"http://a@b@host/", "http://a%40b@host/"},
      // hosts: IPv4 number forms, IPv6 compression, IDNA, percent-decoding
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://2130706433/", "http://127.0.0.1/"},
      {"http://0177.0.0.1/", "http://127.0.0.1/"},
      {"http://1.2.3/", "http://1.2.0.3/"},
      {"http://0x/", "http://0.0.0.0/"},
      {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
      {"http://[1:0:0:2::3:0]/", "http://[1::2:0:0:3:0]/"},
      {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
      {"http://[::1]:3000/", "http://[::1]:3000/"},
      {"http://m\xC3\xBCnchen.de/", "http://xn--mnchen-3ya.de/"},
      {"http://xn--mnchen-3ya.de/", "http://xn--mnchen-3ya.de/"},
      {"http://\xEF\xBC\xA5\xEF\xBC\xB8\xEF\xBC\xA1\xEF\xBC\xAD\xEF\xBC\xB0\xEF\xBC\xAC\xEF\xBC\xA5\xE3\x80\x82" "com/",
       "http://example.com/"},
      {"http://exa%41mple.com/", "http://exaample.com/"},
      {"http://-foo.com/", "http://-foo.com/"},
      // other schemes parse too (the caller decides what it accepts)
      {"ftp://host/", "ftp://host/"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"file:///etc/passwd", "file:///etc/passwd"},
      {"file://localhost/etc", "file:///etc"},
      {"file://C:/x", "file:///C:/x"},
      {"file:c:\\x\\..\\y", "file:///c:/y"},
      {"javascript:alert(1)", "javascript:alert(1)"},
      {"data:text/html,<b>hi</b>", "data:text/html,<b>hi</b>"},
      {"about:blank", "about:blank"},
      {"web+x://h/p", "web+x://h/p"},
      {"web+x:/.//p", "web+x:/.//p"},
      {"non-special://[1::]/", "non-special://[1::]/"},
      // errors
      {"example.com", "!relative URL without a base"},
      {"/relative", "!relative URL without a base"},
      {"//host/x", "!relative URL without a base"},
      {"", "!relative URL without a base"},
      {"http://", "!empty host"},
      {"ftp://", "!empty host"},
      {"http://user@/", "!empty host"},
      {"http://example.com:65536/", "!invalid port number"},
      {"http://example.com:99999999999999999999/", "!invalid port number"},
      {"http://example.com:12a/", "!invalid port number"},
      {"http://1.2.3.4.5/", "!invalid IPv4 address"},
      {"http://1.2.3.256/", "!invalid IPv4 address"},
      {"http://999999999999/", "!invalid IPv4 address"},
      {"http://1.2.3.09/", "!invalid IPv4 address"},
      {"http://foo.0x/", "!invalid IPv4 address"},
      {"http://[1::2::3]/", "!invalid IPv6 address"},
      {"http://[::1/", "!invalid IPv6 address"},
      {"http://[::1.2.3]/", "!invalid IPv6 address"},
      {"http://xn--a.com/", "!invalid international domain name"},
      {"http://%C3%28.com/", "!invalid international domain name"},
      // IDNA2008 refuses symbols that browsers admit
      {"http://\xE2\x98\x83.net/", "!invalid international domain name"},
      {"http://exa mple.com/", "!invalid domain character"},
      {"http://a<b/", "!invalid domain character"},
      {"http://ex%25ample/", "!invalid domain character"},
      {"http://%zz/", "!invalid domain character"},
      {"non-special://a b/", "!invalid domain character"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_web_address_text(c.input);
    std::string got = parsed ? parsed->text() : "!" + parsed.error();
    EXPECT_EQ(got, c.expected) << "input: " << c.input;
  }
}

TEST(WebAddress, OriginsAreTuplesForWebSchemesAndOpaqueOtherwise) {
  struct Case {
    const char* input;
    const char* origin;  // "" for an opaque origin
  };
  const Case cases[] = {
      {"http://Example.com:80/a", "http://example.com"},
      {"https://example.com:8443/", "https://example.com:8443"},
      {"http://[::1]:3000/", "http://[::1]:3000"},
      {"blob:https://example.com/uuid", "https://example.com"},
      {"blob:file:///x", ""},
      {"file:///etc/passwd", ""},
      {"data:text/plain,x", ""},
      {"corvantel-shell://localhost/index.html", ""},
  };
  for (const auto& c : cases) {
    auto parsed = parse_web_address_text(c.input);
    ASSERT_TRUE(parsed) << c.input;
    EXPECT_EQ(parsed->origin().value_or(""), c.origin) << c.input;
  }
}

}  // namespace
}  // namespace corvantel
