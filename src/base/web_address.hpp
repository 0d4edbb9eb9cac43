#pragma once
// Absolute web addresses read as browsers read them: the URL Standard's basic parser without a
// base address, so a page's text means here what it means in WebKit. Hosts of special schemes
// are normalised (lower case, IDNA through libidn2, IPv4 number forms, IPv6 compression), paths
// resolve "." and "..", and everything that needs it is percent-encoded.
//
// International domain names follow IDNA2008 with the compatibility mapping (libidn2); labels
// that are plain ASCII and not "xn--" are only lower-cased, as the standard prescribes. Where
// IDNA2008 is stricter than browsers (symbols such as U+2603, a hyphen at either end of a
// non-ASCII label) the address is refused.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace corvantel {

// The parser's error texts.
inline constexpr const char* kRelativeUrlWithoutBase = "relative URL without a base";
inline constexpr const char* kEmptyHost = "empty host";
inline constexpr const char* kInvalidPort = "invalid port number";
inline constexpr const char* kInvalidIpv4Address = "invalid IPv4 address";
inline constexpr const char* kInvalidIpv6Address = "invalid IPv6 address";
inline constexpr const char* kInvalidDomainName = "invalid international domain name";
inline constexpr const char* kInvalidDomainCharacter = "invalid domain character";

struct WebAddress {
  std::string scheme;  // lower case, without the colon
  std::string username;  // percent-encoded
  std::string password;
  std::optional<std::string> host;  // serialised: "example.com", "10.0.0.1", "[::1]", or "" (file)
  std::optional<std::uint16_t> port;  // none when absent or the scheme's default
  std::vector<std::string> path;  // segments, unless the path is opaque ("mailto:…")
  std::optional<std::string> opaque_path;
  std::optional<std::string> query;  // without "?"
  std::optional<std::string> fragment;  // without "#"

  // The serialised address ("href").
  std::string text() const;
  // "scheme://host[:port]" for http, https, ws, wss and ftp (and blob: of such an address); none
  // for an opaque origin (file:, data:, the shell's own scheme …).
  std::optional<std::string> origin() const;
};

bool is_special_scheme(std::string_view scheme);
// 80 for http and ws, 443 for https and wss, 21 for ftp; none for any other scheme.
std::optional<std::uint16_t> special_default_port(std::string_view scheme);

// "user:password@host:port" as an address writes its authority: the user information only when
// either part is there, the password only when it is not empty, the port only when given.
std::string authority_text(std::string_view username, std::string_view password, std::string_view host,
                           std::optional<std::uint16_t> port);

// Reads `input` as an absolute address. Leading and trailing C0 controls and spaces are dropped,
// tabs and line breaks anywhere are removed, as browsers do.
Result<WebAddress> parse_web_address_text(std::string_view input);

}  // namespace corvantel
