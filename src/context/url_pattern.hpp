#pragma once
// URL patterns for the remote pages a capability applies to, matched on the parsed parts of a
// page's address, never on its text: "http://127.0.0.1:41234@evil/" is a page on host "evil".
//
// The patterns this shell accepts are the part of the URL Pattern syntax that capabilities use:
// a literal scheme, a host with `*` wildcards, an optional port (a number or `*`; absent means the
// scheme's default port) and a path with `*` wildcards. Query and fragment are not constrained.
// A pattern that needs more (named groups, regular expressions, user info, a query or fragment) is
// refused when it is compiled, so a capability never silently means something else.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "context/label_glob.hpp"

namespace corvantel::context {

// A page address split into the parts that admission compares.
struct ParsedAddress {
  std::string scheme;    // lower case
  std::string userinfo;  // empty when there is none
  std::string host;      // lower case, IPv6 without brackets
  int port = -1;         // -1 when the address gives none, or gives the scheme's default
  std::string path;      // as written (percent-escapes kept), "/" when empty
};

std::optional<ParsedAddress> parse_address(std::string_view address);

class UrlPattern {
 public:
  static Result<UrlPattern> compile(std::string_view text);

  const std::string& text() const { return text_; }
  bool matches(const ParsedAddress& address) const;
  bool matches(std::string_view address) const;

 private:
  UrlPattern(std::string text, std::string scheme, LabelGlob host, std::optional<int> port, bool any_port,
             LabelGlob path);

  std::string text_;
  std::string scheme_;
  LabelGlob host_;
  std::optional<int> port_;  // none: the scheme's default port
  bool any_port_;
  LabelGlob path_;
};

// Error texts of pattern compilation; each is followed by ": " and the pattern.
inline constexpr std::string_view kErrorPatternNoScheme = "URL pattern needs a scheme and a host";
inline constexpr std::string_view kErrorPatternBadScheme = "URL pattern has a scheme that is not plain text";
inline constexpr std::string_view kErrorPatternUserInfo = "URL pattern with user info is not supported";
inline constexpr std::string_view kErrorPatternQuery = "URL pattern with a query or fragment is not supported";
inline constexpr std::string_view kErrorPatternBadHost = "URL pattern has a host that is not supported";
inline constexpr std::string_view kErrorPatternBadPort = "URL pattern has a port that is not a number or *";
inline constexpr std::string_view kErrorPatternBadPath = "URL pattern has a path that is not supported";

}  // namespace corvantel::context
