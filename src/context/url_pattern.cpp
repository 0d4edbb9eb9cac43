#include "context/url_pattern.hpp"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <memory>

#include "base/strings.hpp"

namespace corvantel::context {
namespace {

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(g_ascii_tolower(c));
  return out;
}

int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

int effective_port(std::string_view scheme, int port) { return port == -1 ? default_port(scheme) : port; }

bool is_scheme_text(std::string_view scheme) {
  if (scheme.empty() || !g_ascii_isalpha(scheme.front())) return false;
  return std::ranges::all_of(scheme, [](char c) { return g_ascii_isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

bool is_host_text(std::string_view host) {
  return !host.empty() &&
         std::ranges::all_of(host, [](char c) { return g_ascii_isalnum(c) || c == '-' || c == '.' || c == '*'; });
}

bool is_ipv6_literal(std::string_view inner) {
  return !inner.empty() &&
         std::ranges::all_of(inner, [](char c) { return g_ascii_isxdigit(c) || c == ':' || c == '.'; });
}

// Characters that carry meaning in the URL Pattern syntax beyond `*`: named groups, regular
// expressions, optional groups and modifiers. Paths that use them are refused.
bool is_plain_path(std::string_view path) {
  return path.starts_with('/') && path.find_first_of(":(){}+\\") == std::string_view::npos;
}

Result<int> parse_port(std::string_view text) {
  int port = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || port < 0 || port > 65535)
    return fail("");
  return port;
}

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};

// Each "%" that does not start an escape ("100%.txt") written as the escape of "%" itself. A
// browser keeps such a sign as written, where the URI grammar would refuse the whole address.
std::string escape_stray_percent_signs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const bool escape = text[at] == '%' && at + 2 < text.size() && g_ascii_isxdigit(text[at + 1]) &&
                        g_ascii_isxdigit(text[at + 2]);
    out += text[at];
    if (text[at] == '%' && !escape) out += "25";
  }
  return out;
}

}  // namespace

std::optional<ParsedAddress> parse_address(std::string_view address) {
  // Admission never compares the query or the fragment, and a page may carry anything there (a
  // token with a stray "%"), so they are cut off before the URI grammar sees them. They begin at
  // the first "?" or "#": no earlier part of an address may hold either.
  const std::string text = escape_stray_percent_signs(address.substr(0, address.find_first_of("?#")));
  // Encoded keeps percent-escapes as written, so a path compares as the page sees it; scheme
  // normalisation folds an explicit default port into "none" and an empty http path into "/".
  std::unique_ptr<GUri, UriDeleter> uri(
      g_uri_parse(text.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), nullptr));
  if (!uri) return std::nullopt;
  ParsedAddress parsed;
  parsed.scheme = lower_ascii(g_uri_get_scheme(uri.get()));
  if (const char* userinfo = g_uri_get_userinfo(uri.get())) parsed.userinfo = userinfo;
  if (const char* host = g_uri_get_host(uri.get())) parsed.host = lower_ascii(host);
  parsed.port = g_uri_get_port(uri.get());
  if (parsed.port == default_port(parsed.scheme)) parsed.port = -1;
  parsed.path = g_uri_get_path(uri.get());
  if (parsed.path.empty()) parsed.path = "/";
  return parsed;
}

UrlPattern::UrlPattern(std::string text, std::string scheme, LabelGlob host, std::optional<int> port, bool any_port,
                       LabelGlob path)
    : text_(std::move(text)),
      scheme_(std::move(scheme)),
      host_(std::move(host)),
      port_(port),
      any_port_(any_port),
      path_(std::move(path)) {}

Result<UrlPattern> UrlPattern::compile(std::string_view text) {
  auto refuse = [&](std::string_view why) { return fail(concat(why, ": ", text)); };

  auto separator = text.find("://");
  if (separator == std::string_view::npos) return refuse(kErrorPatternNoScheme);
  auto scheme = lower_ascii(text.substr(0, separator));
  if (!is_scheme_text(scheme)) return refuse(kErrorPatternBadScheme);
  auto rest = text.substr(separator + 3);
  if (rest.find_first_of("?#") != std::string_view::npos) return refuse(kErrorPatternQuery);

  auto path_start = rest.find('/');
  auto authority = rest.substr(0, path_start);
  std::string_view path = path_start == std::string_view::npos ? std::string_view("/") : rest.substr(path_start);
  if (authority.find('@') != std::string_view::npos) return refuse(kErrorPatternUserInfo);

  std::string_view host = authority;
  std::string_view port_text;
  bool has_port = false;
  if (host.starts_with('[')) {
    auto close = host.find(']');
    if (close == std::string_view::npos || !is_ipv6_literal(host.substr(1, close - 1)))
      return refuse(kErrorPatternBadHost);
    auto after = host.substr(close + 1);
    host = host.substr(1, close - 1);
    if (!after.empty()) {
      if (!after.starts_with(':')) return refuse(kErrorPatternBadHost);
      port_text = after.substr(1);
      has_port = true;
    }
  } else {
    if (auto colon = host.find(':'); colon != std::string_view::npos) {
      port_text = host.substr(colon + 1);
      host = host.substr(0, colon);
      has_port = true;
    }
    if (!is_host_text(host)) return refuse(kErrorPatternBadHost);
  }

  std::optional<int> port;
  bool any_port = false;
  if (has_port) {
    if (port_text == "*") {
      any_port = true;
    } else {
      auto number = parse_port(port_text);
      if (!number) return refuse(kErrorPatternBadPort);
      if (*number != default_port(scheme)) port = *number;
    }
  }
  if (!is_plain_path(path)) return refuse(kErrorPatternBadPath);

  return UrlPattern(std::string(text), std::move(scheme), LabelGlob(lower_ascii(host)), port, any_port,
                    LabelGlob(std::string(path)));
}

bool UrlPattern::matches(const ParsedAddress& address) const {
  if (address.scheme != scheme_) return false;
  // The pattern names no user info, so an address that carries some is not the page it means.
  if (!address.userinfo.empty()) return false;
  if (!host_.matches(address.host)) return false;
  if (!any_port_ && effective_port(scheme_, port_.value_or(-1)) != effective_port(address.scheme, address.port))
    return false;
  return path_.matches(address.path);
}

bool UrlPattern::matches(std::string_view address) const {
  auto parsed = parse_address(address);
  return parsed && matches(*parsed);
}

}  // namespace corvantel::context
