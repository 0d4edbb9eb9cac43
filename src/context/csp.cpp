#include "context/csp.hpp"

#include <sodium.h>

#include <algorithm>
#include <cctype>

namespace corvantel::context {
namespace {

bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i]) return false;
  return true;
}

std::size_t find_nocase(std::string_view text, std::size_t from, std::string_view needle) {
  for (std::size_t at = from; at < text.size(); ++at)
    if (starts_with_nocase(text, at, needle)) return at;
  return std::string_view::npos;
}

bool is_tag_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/'; }

// Whether the attributes of an opening tag (the text between the tag name and ">") name `src`.
bool has_src_attribute(std::string_view attributes) {
  std::size_t at = 0;
  while (at < attributes.size()) {
    while (at < attributes.size() && is_tag_space(attributes[at])) ++at;
    std::size_t name_start = at;
    while (at < attributes.size() && !is_tag_space(attributes[at]) && attributes[at] != '=') ++at;
    std::string_view name = attributes.substr(name_start, at - name_start);
    if (name.size() == 3 && starts_with_nocase(name, 0, "src")) return true;
    while (at < attributes.size() && (attributes[at] == ' ' || attributes[at] == '\t' || attributes[at] == '\n'))
      ++at;
    if (at < attributes.size() && attributes[at] == '=') {
      ++at;
      while (at < attributes.size() && (attributes[at] == ' ' || attributes[at] == '\t' || attributes[at] == '\n'))
        ++at;
      if (at < attributes.size() && (attributes[at] == '"' || attributes[at] == '\'')) {
        std::size_t close = attributes.find(attributes[at], at + 1);
        at = close == std::string_view::npos ? attributes.size() : close + 1;
      } else {
        while (at < attributes.size() && !is_tag_space(attributes[at])) ++at;
      }
    }
  }
  return false;
}

// The ">" that ends an opening tag whose attributes start at `from`; quoted values may hold ">".
std::size_t tag_end(std::string_view html, std::size_t from) {
  char quote = 0;
  for (std::size_t at = from; at < html.size(); ++at) {
    char c = html[at];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      // Only a quote right after "=" (with optional blanks) opens a value.
      std::size_t back = at;
      while (back > from && (html[back - 1] == ' ' || html[back - 1] == '\t' || html[back - 1] == '\n')) --back;
      if (back > from && html[back - 1] == '=') quote = c;
    } else if (c == '>') {
      return at;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::string csp_script_hash(std::string_view script) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
  char encoded[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(encoded, sizeof encoded, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(encoded) + "'";
}

std::vector<std::string_view> inline_scripts(std::string_view html) {
  std::vector<std::string_view> scripts;
  std::size_t at = 0;
  while (at < html.size()) {
    std::size_t tag = html.find('<', at);
    if (tag == std::string_view::npos) break;
    if (html.compare(tag, 4, "<!--") == 0) {
      std::size_t end = html.find("-->", tag + 4);
      if (end == std::string_view::npos) break;
      at = end + 3;
      continue;
    }
    // "<script" followed by a tag separator or ">" (so "<scripts>" is not a script).
    if (!starts_with_nocase(html, tag, "<script") || tag + 7 >= html.size() ||
        !(is_tag_space(html[tag + 7]) || html[tag + 7] == '>')) {
      at = tag + 1;
      continue;
    }
    std::size_t open_end = tag_end(html, tag + 7);
    if (open_end == std::string_view::npos) break;
    std::size_t close = find_nocase(html, open_end + 1, "</script");
    if (close == std::string_view::npos) break;
    if (!has_src_attribute(html.substr(tag + 7, open_end - tag - 7)))
      scripts.push_back(html.substr(open_end + 1, close - open_end - 1));
    at = close + 8;
  }
  return scripts;
}

}  // namespace corvantel::context
