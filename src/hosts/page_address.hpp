#pragma once
// Page addresses as the hosts see them: parsed absolute URLs, their origins, and the shell's own
// status page. Only what origin checks need is parsed: scheme, user information, host, port.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvantel::hosts {

struct PageAddress {
  std::string scheme;    // lower-case
  std::string username;  // as written
  std::string password;
  std::optional<std::string> host;  // lower-case; IPv6 in brackets; none for an opaque address
  std::optional<std::uint16_t> port;  // as written, none when left out or the scheme's default
  std::string rest;  // path, query and fragment as written ("/" when the path is empty)
  // The address written back in its usual form ("http://127.0.0.1:8123/").
  std::string text() const;
  // Port given or the special scheme's default.
  std::optional<std::uint16_t> effective_port() const;
};

// None when `text` is not an absolute URL.
std::optional<PageAddress> parse_page_address(std::string_view text);

// Origins as the URL Standard defines them: http, https, ws, wss and ftp addresses have the
// origin (scheme, host, port); a blob address has the origin of the address inside it; every
// other address (the shell's own scheme and file included) has an opaque origin that matches
// nothing.
bool same_origin(const PageAddress& a, const PageAddress& b);
bool same_origin(std::string_view a, std::string_view b);

// The status page: "index.html" on the shell's own scheme, host "localhost".
const PageAddress& status_page_address();
// Same scheme, host and port as the status page, and no user name or password.
bool is_status_page(const PageAddress& address);
bool is_status_page(std::string_view address);

// http or https on 127.0.0.1, [::1] or localhost, without a user name or password: the only page
// addresses the own service may point a window at.
bool is_loopback_web_address(const PageAddress& address);

}  // namespace corvantel::hosts
