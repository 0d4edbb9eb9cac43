#include "context/serve_asset.hpp"

#include <sys/random.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "base/fatal.hpp"

namespace corvantel::context {
namespace {

constexpr std::string_view kIndexKey = "/index.html";
constexpr std::string_view kScriptSrc = "script-src";
constexpr std::string_view kStyleSrc = "style-src";
constexpr std::string_view kSelf = "'self'";
constexpr int kStatusOk = 200;
constexpr int kStatusBadRequest = 400;
constexpr int kStatusNotFound = 404;

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

bool is_policy_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_policy_space(text[at])) ++at;
    std::size_t start = at;
    while (at < text.size() && !is_policy_space(text[at])) ++at;
    if (at > start) words.emplace_back(text.substr(start, at - start));
  }
  return words;
}

std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  while (!policy.empty()) {
    std::size_t end = policy.find(';');
    auto words = split_words(policy.substr(0, end));
    if (!words.empty()) {
      Directive directive{std::move(words.front()), {}};
      directive.sources.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
      directives.push_back(std::move(directive));
    }
    if (end == std::string_view::npos) break;
    policy.remove_prefix(end + 1);
  }
  return directives;
}

std::string join_policy(const std::vector<Directive>& directives) {
  std::string policy;
  for (const auto& directive : directives) {
    if (!policy.empty()) policy += "; ";
    policy += directive.name;
    for (const auto& source : directive.sources) policy += " " + source;
  }
  return policy;
}

Directive& directive_named(std::vector<Directive>& directives, std::string_view name) {
  for (auto& directive : directives)
    if (directive.name == name) return directive;
  return directives.emplace_back(Directive{std::string(name), {}});
}

// Replaces each occurrence of `placeholder` with its own fresh nonce; returns the nonces made.
std::vector<std::string> fill_nonces(std::string& page, std::string_view placeholder, const NonceSource& next_nonce) {
  std::vector<std::string> nonces;
  for (std::size_t at = page.find(placeholder); at != std::string::npos; at = page.find(placeholder, at)) {
    nonces.push_back(std::to_string(next_nonce()));
    page.replace(at, placeholder.size(), nonces.back());
    at += nonces.back().size();
  }
  return nonces;
}

void admit(std::vector<Directive>& directives, std::string_view name, const std::vector<std::string>& nonces,
           const std::vector<CspScriptHash>& hashes) {
  if (nonces.empty() && hashes.empty()) return;
  auto& sources = directive_named(directives, name).sources;
  if (std::ranges::find(sources, kSelf) == sources.end()) sources.emplace_back(kSelf);
  for (const auto& nonce : nonces) sources.push_back("'nonce-" + nonce + "'");
  for (const auto& hash : hashes) sources.emplace_back(hash.text);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" becomes the byte; a "%" not followed by two hex digits stays as written.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    char32_t cp = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

platform::SchemeResponse failure(int status, std::string_view text) {
  return {status, "text/plain; charset=utf-8", std::string(text), {}};
}

}  // namespace

std::uint64_t random_nonce() {
  std::uint64_t value = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  std::size_t filled = 0;
  while (filled < sizeof value) {
    ssize_t got = getrandom(bytes + filled, sizeof value - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      fatal("the kernel's random number source failed");
    }
    filled += static_cast<std::size_t>(got);
  }
  return value;
}

std::string_view media_type_for(std::string_view key) {
  struct Type {
    std::string_view extension, media;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html"},      {".htm", "text/html"},          {".js", "text/javascript"},
      {".mjs", "text/javascript"}, {".css", "text/css"},           {".json", "application/json"},
      {".svg", "image/svg+xml"},   {".png", "image/png"},          {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"},        {".webp", "image/webp"},
      {".woff2", "font/woff2"},    {".woff", "font/woff"},         {".txt", "text/plain"},
      {".wasm", "application/wasm"}};
  for (const auto& type : kTypes)
    if (key.ends_with(type.extension)) return type.media;
  return "application/octet-stream";
}

platform::SchemeResponse serve_asset(const AppConfiguration& config, const EmbeddedAssets& assets,
                                     std::string_view request_path, const NonceSource& next_nonce) {
  // 1. One trailing "/" goes; the rest is percent-decoded and must be UTF-8.
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  if (!is_valid_utf8(path)) return failure(kStatusBadRequest, kBadRequestPath);

  // 2. The asset key.
  if (path.empty()) path = "index.html";
  else if (path.starts_with('/')) path.erase(0, 1);
  const std::string key = "/" + path;

  // 3. The first candidate that exists; every path without a file shows the status page.
  std::string served_key;
  std::optional<std::string> body;
  for (std::string candidate : {key, key + ".html", key + "/index.html", std::string(kIndexKey)}) {
    body = assets.get(candidate);
    if (body) {
      served_key = std::move(candidate);
      break;
    }
  }
  if (!body) return failure(kStatusNotFound, kAssetNotFound);

  platform::SchemeResponse response{kStatusOk, std::string(media_type_for(served_key)), {}, {}};

  // 4. The policy is decided by the page actually served, so a fallback to the status page gets
  // its nonces and hashes as well.
  const auto& policy = config.app.content_security_policy;
  if (served_key.ends_with(".html") && policy) {
    auto directives = parse_policy(*policy);
    if (config.app.may_change_directive(kScriptSrc)) {
      auto nonces = fill_nonces(*body, kScriptNoncePlaceholder, next_nonce);
      admit(directives, kScriptSrc, nonces, assets.script_hashes(served_key));
    }
    if (config.app.may_change_directive(kStyleSrc)) {
      auto nonces = fill_nonces(*body, kStyleNoncePlaceholder, next_nonce);
      admit(directives, kStyleSrc, nonces, {});
    }
    response.headers.emplace_back(kCspHeader, join_policy(directives));
  }
  response.body = std::move(*body);
  return response;
}

}  // namespace corvantel::context
