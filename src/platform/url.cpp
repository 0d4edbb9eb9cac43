#include "platform/url.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "base/web_address.hpp"

namespace corvantel::platform {
namespace {

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool valid_scheme(const std::string& scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
  return std::ranges::all_of(scheme, [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

}  // namespace

std::optional<UrlParts> parse_url(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos) return std::nullopt;
  UrlParts parts;
  parts.scheme = lower(url.substr(0, colon));
  if (!valid_scheme(parts.scheme)) return std::nullopt;
  std::string after = url.substr(colon + 1);
  if (!after.starts_with("//")) {
    parts.rest = after;
    return parts;
  }
  parts.has_authority = true;
  after = after.substr(2);
  auto end = after.find_first_of("/?#");
  std::string authority = after.substr(0, end);
  parts.rest = end == std::string::npos ? "" : after.substr(end);

  if (auto at = authority.rfind('@'); at != std::string::npos) {
    std::string userinfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
    if (auto sep = userinfo.find(':'); sep != std::string::npos) {
      parts.user = userinfo.substr(0, sep);
      parts.password = userinfo.substr(sep + 1);
    } else {
      parts.user = userinfo;
    }
  }
  // The port follows the last colon that is not inside an IPv6 literal.
  auto bracket = authority.rfind(']');
  auto port_colon = authority.rfind(':');
  if (port_colon != std::string::npos && (bracket == std::string::npos || port_colon > bracket)) {
    std::string port_text = authority.substr(port_colon + 1);
    authority = authority.substr(0, port_colon);
    if (!port_text.empty()) {
      int port = 0;
      auto [ptr, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
      if (ec != std::errc{} || ptr != port_text.data() + port_text.size() || port < 0 || port > 65535) {
        return std::nullopt;
      }
      parts.port = port;
    }
  }
  parts.host = (parts.scheme == "http" || parts.scheme == "https") ? lower(authority) : authority;
  return parts;
}

std::optional<int> default_port(const std::string& scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return std::nullopt;
}

std::optional<std::string> serialized_origin(const std::string& url) {
  auto parts = parse_url(url);
  if (!parts) return std::nullopt;
  // Web addresses get the origin a browser writes in its Origin header (file: has none); the
  // shell's own schemes keep scheme, host and port as written.
  if (is_special_scheme(parts->scheme)) {
    auto web = parse_web_address_text(url);
    return web ? web->origin() : std::nullopt;
  }
  if (!parts->has_authority || parts->host.empty()) return std::nullopt;
  std::string origin = parts->scheme + "://" + parts->host;
  if (parts->port && parts->port != default_port(parts->scheme)) origin += ":" + std::to_string(*parts->port);
  return origin;
}

std::string with_query_suffix(std::string_view address, std::string_view suffix) {
  const auto hash = address.find('#');
  const std::string_view before_fragment = address.substr(0, hash);
  const std::string_view fragment = hash == std::string_view::npos ? std::string_view() : address.substr(hash);
  const auto question = before_fragment.find('?');
  std::string out(before_fragment.substr(0, question));
  out += '?';
  if (question != std::string_view::npos) out += before_fragment.substr(question + 1);
  out += suffix;
  out += fragment;
  return out;
}

bool same_origin(const std::string& a, const std::string& b) {
  auto x = serialized_origin(a);
  return x && x == serialized_origin(b);
}

}  // namespace corvantel::platform
