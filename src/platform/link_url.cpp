#include "platform/link_url.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <memory>

#include "base/unicode_text.hpp"
#include "base/web_address.hpp"

namespace corvantel::platform {
namespace {

struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};

// Schemes whose hosts are DNS names that compare without regard to ASCII case.
constexpr std::array<std::string_view, 6> kWebSchemes = {"http", "https", "ws", "wss", "ftp", "file"};

std::string lower_ascii(std::string text) {
  std::ranges::transform(text, text.begin(), [](char c) { return g_ascii_tolower(c); });
  return text;
}

bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// The browser's clean-up of pasted address text.
std::string clean_address_text(std::string_view text) {
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code points a browser refuses in a domain name.
bool is_forbidden_in_host(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x20 || u == 0x7F || std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos;
}

std::optional<int> default_port(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return std::nullopt;
}

}  // namespace

std::optional<LinkUrl> parse_link_url(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string cleaned = clean_address_text(text);
  // ENCODED keeps the path and query as written, so a query is split into its pairs before
  // anything in it is decoded.
  std::unique_ptr<GUri, UriUnref> uri(g_uri_parse(cleaned.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!uri) return std::nullopt;
  LinkUrl url;
  url.scheme = lower_ascii(g_uri_get_scheme(uri.get()));
  if (const char* host = g_uri_get_host(uri.get())) {
    url.host = std::ranges::find(kWebSchemes, url.scheme) != kWebSchemes.end() ? lower_ascii(host) : std::string(host);
  }
  if (int port = g_uri_get_port(uri.get()); port >= 0) url.port = port;
  url.path = g_uri_get_path(uri.get());
  if (const char* query = g_uri_get_query(uri.get())) url.query = query;
  return url;
}

std::optional<std::string> link_origin(const LinkUrl& url) {
  const auto default_for_scheme = default_port(url.scheme);
  if (!default_for_scheme || !url.host || url.host->empty()) return std::nullopt;
  const std::string& host = *url.host;
  std::string shown;
  if (host.find(':') != std::string::npos) {
    // GLib accepts a colon in a host only inside brackets, as an IP literal; a zone ("%eth0")
    // is no part of a web origin.
    if (!g_hostname_is_ip_address(host.c_str()) || host.find('%') != std::string::npos) return std::nullopt;
    shown = "[" + host + "]";
  } else {
    if (std::ranges::any_of(host, is_forbidden_in_host)) return std::nullopt;
    shown = host;
  }
  std::string origin = url.scheme + "://" + shown;
  if (url.port && url.port != default_for_scheme) origin += ":" + std::to_string(*url.port);
  // Written by the browsers' own rules, so a host that has several spellings ("[::0]", "1.2.3")
  // gives the origin a page of that host has ("[::]", "1.2.0.3"); a host they refuse gives none.
  auto address = parse_web_address_text(origin);
  if (!address) return std::nullopt;
  return address->origin();
}

std::string percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += plus_is_space && text[i] == '+' ? ' ' : text[i];
  }
  return out;
}

std::optional<std::string> first_query_value(std::string_view query, std::string_view name) {
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      if (lossy_utf8(percent_decode(piece.substr(0, eq), true)) == name) {
        return lossy_utf8(percent_decode(eq == std::string_view::npos ? "" : piece.substr(eq + 1), true));
      }
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

std::optional<std::string> file_url_path(const LinkUrl& url) {
  if (url.scheme != "file") return std::nullopt;
  if (url.host && !url.host->empty() && *url.host != "localhost") return std::nullopt;
  std::string path = percent_decode(url.path, false);
  if (path.empty()) path = "/";
  return path;
}

}  // namespace corvantel::platform
