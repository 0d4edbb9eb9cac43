#include "hosts/page_address.hpp"

#include <algorithm>
#include <charconv>

#include "base/fatal.hpp"
#include "base/web_address.hpp"
#include "platform/web_context.hpp"

namespace corvantel::hosts {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
  return std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

bool forbidden_host_character(unsigned char c) {
  return c <= 0x20 || c == 0x7F || c == '#' || c == '%' || c == '/' || c == ':' || c == '<' || c == '>' ||
         c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
}

// Fills user information, host and port from the authority; false when it does not read.
bool parse_authority(std::string_view authority, bool special, PageAddress& out) {
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    auto userinfo = authority.substr(0, at);
    auto colon = userinfo.find(':');
    out.username = std::string(userinfo.substr(0, colon));
    if (colon != std::string_view::npos) out.password = std::string(userinfo.substr(colon + 1));
    authority.remove_prefix(at + 1);
  }
  std::string_view host;
  std::string_view port;
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(':')) return false;
      port = after.substr(1);
    }
  } else {
    auto colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    if (std::any_of(host.begin(), host.end(), [](unsigned char c) { return forbidden_host_character(c); })) return false;
  }
  if (host.empty() && special) return false;
  out.host = lower(host);
  if (!port.empty()) {
    if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) return false;
    unsigned value = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error != std::errc() || value > 65535) return false;
    if (special_default_port(out.scheme) != value) out.port = static_cast<std::uint16_t>(value);
  }
  return true;
}

}  // namespace

std::string PageAddress::text() const {
  std::string out = scheme + ":";
  if (host) out += "//" + authority_text(username, password, *host, port);
  out += rest;
  return out;
}

std::optional<std::uint16_t> PageAddress::effective_port() const { return port ? port : special_default_port(scheme); }

std::optional<PageAddress> parse_page_address(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos || !valid_scheme(text.substr(0, colon))) return std::nullopt;
  if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c <= 0x20; })) return std::nullopt;
  PageAddress out;
  out.scheme = lower(text.substr(0, colon));
  auto rest = text.substr(colon + 1);
  // A special scheme but "file" skips any run of slashes before its host; "file" and every other
  // scheme take exactly "//", so "file:///tmp/x" and "corvantel-shell:///localhost/x" have an
  // empty host, and "file:/x" has none.
  const bool special = is_special_scheme(out.scheme);
  const bool skips_slashes = special && out.scheme != "file";
  const bool has_authority = skips_slashes || rest.starts_with("//");
  if (has_authority) {
    if (skips_slashes) {
      while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    } else {
      rest.remove_prefix(2);
    }
    auto end = rest.find_first_of(special ? "/\\?#" : "/?#");
    if (!parse_authority(rest.substr(0, end), skips_slashes, out)) return std::nullopt;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    out.rest = std::string(rest);
    if (out.rest.empty() || out.rest.front() != '/') out.rest.insert(0, "/");
  } else {
    out.rest = std::string(rest);
  }
  return out;
}

bool same_origin(const PageAddress& a, const PageAddress& b) {
  auto tuple_origin = [](const PageAddress& address) -> std::optional<PageAddress> {
    if (address.scheme == "blob") {
      auto inner = parse_page_address(address.rest);
      if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner;
      return std::nullopt;
    }
    if (!special_default_port(address.scheme) || !address.host) return std::nullopt;
    return address;
  };
  auto oa = tuple_origin(a);
  auto ob = tuple_origin(b);
  if (!oa || !ob) return false;
  return oa->scheme == ob->scheme && oa->host == ob->host && oa->effective_port() == ob->effective_port();
}

bool same_origin(std::string_view a, std::string_view b) {
  auto pa = parse_page_address(a);
  auto pb = parse_page_address(b);
  return pa && pb && same_origin(*pa, *pb);
}

const PageAddress& status_page_address() {
  static const PageAddress status = [] {
    auto parsed = parse_page_address(platform::kStatusPageUrl);
    if (!parsed) fatal("status page address");
    return *parsed;
  }();
  return status;
}

bool is_status_page(const PageAddress& address) {
  const auto& status = status_page_address();
  return address.scheme == status.scheme && address.host == status.host && address.port == status.port &&
         address.username.empty() && address.password.empty();
}

bool is_status_page(std::string_view address) {
  auto parsed = parse_page_address(address);
  return parsed && is_status_page(*parsed);
}

bool is_loopback_web_address(const PageAddress& address) {
  if (address.scheme != "http" && address.scheme != "https") return false;
  // Capabilities never match an address with user information, so such a page could call
  // nothing; and the window's address would show the password.
  if (!address.username.empty() || !address.password.empty()) return false;
  return address.host == "127.0.0.1" || address.host == "[::1]" || address.host == "localhost";
}

}  // namespace corvantel::hosts
