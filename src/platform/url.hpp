#pragma once
// A small reader for the absolute addresses that webviews report (WebKit hands them out already
// normalised), enough to compare origins and to check the parts a caller check looks at.

#include <optional>
#include <string>
#include <string_view>

namespace corvantel::platform {

struct UrlParts {
  std::string scheme;  // lower case
  bool has_authority = false;  // "scheme://..." form
  std::string user;
  std::optional<std::string> password;
  std::string host;  // as written, lower-cased for the web schemes
  std::optional<int> port;  // as written; a default port is not filled in
  std::string rest;  // path, query and fragment
};

std::optional<UrlParts> parse_url(const std::string& url);

// The port that a missing port stands for: 80 for http, 443 for https, none for other schemes.
std::optional<int> default_port(const std::string& scheme);

// "scheme://host[:port]" as a browser writes it in an Origin header (the default port left
// out), or none for an address without a network origin (no host, or schemes such as data:).
std::optional<std::string> serialized_origin(const std::string& url);

// The address with `suffix` appended to its query text: "?" and the suffix when it has no query.
// A fragment stays where it is, after the query.
std::string with_query_suffix(std::string_view address, std::string_view suffix);

// Scheme, host and port equal, a missing port counting as the scheme's default.
bool same_origin(const std::string& a, const std::string& b);

}  // namespace corvantel::platform
