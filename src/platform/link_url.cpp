#include "platform/link_url.hpp"

#include "base/unicode_text.hpp"
#include "base/web_address.hpp"

namespace corvantel::platform {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string path_text(const WebAddress& address) {
  if (address.opaque_path) return *address.opaque_path;
  std::string path;
  for (const auto& segment : address.path) path += "/" + segment;
  return path;
}

}  // namespace

std::optional<LinkUrl> parse_link_url(std::string_view text) {
  // A browser would write a NUL as %00; a link that holds one raw was not written as text.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  auto address = parse_web_address_text(text);
  if (!address) return std::nullopt;
  LinkUrl url;
  url.scheme = address->scheme;
  url.host = address->host;
  if (address->port) url.port = *address->port;
  url.path = path_text(*address);
  url.query = address->query;
  return url;
}

std::optional<std::string> link_origin(const LinkUrl& url) {
  if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
  // Special addresses always have a host, and the reader has written it as browsers do.
  if (!url.host || url.host->empty()) return std::nullopt;
  std::string origin = url.scheme + "://" + *url.host;
  if (url.port) origin += ":" + std::to_string(*url.port);
  return origin;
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
