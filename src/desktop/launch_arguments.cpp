#include "desktop/launch_arguments.hpp"

#include <algorithm>
#include <cctype>

#include "base/file_io.hpp"
#include "base/unicode_text.hpp"

namespace corvantel::desktop {
namespace {

constexpr std::string_view kLinkScheme = "corvantel";
constexpr std::string_view kOpenHost = "open";
constexpr std::string_view kFolderKey = "folder";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes decoded to bytes; a "%" without two hex digits stays as it is.
std::string percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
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

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The parts of an absolute URL that links are judged by. Only as much of URL parsing as that
// needs: the scheme, whether there is an authority and its host, the path and the query.
struct UrlParts {
  std::string scheme;  // lower-cased
  std::optional<std::string> host;
  std::string path;
  std::optional<std::string> query;
};

std::optional<UrlParts> split_url(std::string_view input) {
  // Leading and trailing controls and spaces are not part of a URL, and tabs and line breaks
  // inside it are dropped, as browsers do.
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  std::string text;
  for (char c : input)
    if (c != '\t' && c != '\n' && c != '\r') text += c;

  std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
  for (std::size_t i = 1; i < colon; ++i) {
    char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  UrlParts url;
  url.scheme = lower(std::string_view(text).substr(0, colon));
  std::string rest = text.substr(colon + 1);
  if (url.scheme == "file") std::ranges::replace(rest, '\\', '/');

  if (std::size_t hash = rest.find('#'); hash != std::string::npos) rest.resize(hash);
  if (std::size_t question = rest.find('?'); question != std::string::npos) {
    url.query = rest.substr(question + 1);
    rest.resize(question);
  }
  if (rest.starts_with("//")) {
    std::size_t slash = rest.find('/', 2);
    std::string authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    url.path = slash == std::string::npos ? "" : rest.substr(slash);
    if (std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    std::size_t port_colon = authority.starts_with('[') ? authority.find(':', authority.find(']'))
                                                        : authority.rfind(':');
    if (port_colon != std::string::npos) {
      std::string_view port = std::string_view(authority).substr(port_colon + 1);
      if (!std::ranges::all_of(port, [](unsigned char c) { return std::isdigit(c); })) return std::nullopt;
      authority.resize(port_colon);
    }
    url.host = authority;
  } else {
    url.path = rest;
  }
  return url;
}

std::optional<std::string> open_link_folder(const UrlParts& url) {
  if (!url.query) return std::nullopt;
  std::string_view query = *url.query;
  while (true) {
    std::size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    if (!piece.empty()) {
      std::size_t eq = piece.find('=');
      std::string name = lossy_utf8(percent_decode(piece.substr(0, eq), true));
      if (name == kFolderKey) {
        return lossy_utf8(percent_decode(eq == std::string_view::npos ? "" : piece.substr(eq + 1), true));
      }
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

bool is_dot_segment(std::string_view segment) {
  std::string s = lower(segment);
  return s == "." || s == "%2e";
}

bool is_double_dot_segment(std::string_view segment) {
  std::string s = lower(segment);
  return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}

std::optional<std::string> file_link_path(const UrlParts& url) {
  if (url.host) {
    std::string host = lower(percent_decode(*url.host, false));
    if (!host.empty() && host != "localhost") return std::nullopt;
  }
  // The path's dot segments are resolved as the URL itself would be, then each segment is
  // decoded to the bytes of the local name.
  std::vector<std::string_view> segments;
  std::string_view path = url.path;
  if (path.starts_with('/')) path.remove_prefix(1);
  std::size_t at = 0;
  while (true) {
    std::size_t slash = path.find('/', at);
    std::string_view segment = path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    bool last = slash == std::string_view::npos;
    if (is_double_dot_segment(segment)) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.push_back("");
    } else if (is_dot_segment(segment)) {
      if (last) segments.push_back("");
    } else {
      segments.push_back(segment);
    }
    if (last) break;
    at = slash + 1;
  }
  std::string local;
  for (auto segment : segments) local += "/" + percent_decode(segment, false);
  if (local.empty()) local = "/";
  return local;
}

}  // namespace

std::optional<std::string> FolderArgumentWalk::next_folder_argument() {
  while (!rest_.empty()) {
    const std::string& argument = rest_.front();
    rest_ = rest_.subspan(1);
    if (argument.starts_with('-')) continue;
    if (argument.find("://") != std::string::npos) continue;
    std::string joined;
    if (argument.starts_with('/')) {
      joined = argument;
    } else {
      joined = working_folder_;
      if (!joined.empty() && !joined.ends_with('/')) joined += '/';
      joined += argument;
    }
    if (is_folder(joined)) return joined;
  }
  return std::nullopt;
}

std::vector<std::string> folder_arguments(std::span<const std::string> arguments, const std::string& working_folder) {
  std::vector<std::string> folders;
  FolderArgumentWalk walk(arguments, working_folder);
  while (auto folder = walk.next_folder_argument()) folders.push_back(std::move(*folder));
  return folders;
}

std::optional<std::string> folder_from_link(std::string_view text) {
  auto url = split_url(text);
  if (!url) return std::nullopt;
  if (url->scheme == kLinkScheme) {
    if (url->host != kOpenHost) return std::nullopt;
    return open_link_folder(*url);
  }
  if (url->scheme == "file") return file_link_path(*url);
  return std::nullopt;
}

}  // namespace corvantel::desktop
