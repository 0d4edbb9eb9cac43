#include "base/web_address.hpp"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "base/unicode_text.hpp"

namespace corvantel {
namespace {

constexpr int kEnd = -1;

bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(int c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_ascii_alnum(int c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = lower(c);
  return out;
}
int hex_value(int c) {
  if (is_ascii_digit(c)) return c - '0';
  return lower(static_cast<char>(c)) - 'a' + 10;
}

// --- percent-encode sets, over bytes: every byte of a non-ASCII code point is always encoded ---

bool in_c0_control_set(unsigned char c) { return c < 0x20 || c > 0x7E; }
bool in_fragment_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
bool in_query_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
bool in_special_query_set(unsigned char c) { return in_query_set(c) || c == '\''; }
bool in_path_set(unsigned char c) {
  return in_query_set(c) || c == '?' || c == '`' || c == '{' || c == '}';
}
bool in_userinfo_set(unsigned char c) {
  return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
         c == '|';
}

using EncodeSet = bool (*)(unsigned char);

void percent_encode(std::string& out, unsigned char c, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (!set(c)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0xF]);
}

std::string percent_encode(std::string_view text, EncodeSet set) {
  std::string out;
  for (unsigned char c : text) percent_encode(out, c, set);
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex(static_cast<unsigned char>(text[i + 1])) &&
        is_ascii_hex(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// --- hosts ---

// An IPv4 number: decimal, 0x hexadecimal or 0 octal; none when it is none of these. Values
// beyond 32 bits are kept saturated, since any of them fails the range checks that follow.
std::optional<std::uint64_t> ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    radix = 16;
    text.remove_prefix(2);
  } else if (text.size() >= 2 && text[0] == '0') {
    radix = 8;
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (radix == 16 && is_ascii_hex(static_cast<unsigned char>(c))) digit = hex_value(c);
    else if (is_ascii_digit(c) && c - '0' < radix) digit = c - '0';
    if (digit < 0) return std::nullopt;
    value = std::min(kSaturated, value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit));
  }
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool ends_in_a_number(std::string_view domain) {
  auto parts = split(domain, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return is_ascii_digit(c); })) return true;
  return ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view text) {
  auto parts = split(text, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail(kInvalidIpv4Address);
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4_number(part);
    if (!n) return fail(kInvalidIpv4Address);
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return fail(kInvalidIpv4Address);
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return fail(kInvalidIpv4Address);
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

Result<std::string> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  std::optional<int> compress;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : kEnd; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail(kInvalidIpv6Address);
    p += 2;
    compress = ++piece;
  }
  while (at(p) != kEnd) {
    if (piece == 8) return fail(kInvalidIpv6Address);
    if (at(p) == ':') {
      if (compress) return fail(kInvalidIpv6Address);
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && is_ascii_hex(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) return fail(kInvalidIpv6Address);
      p -= static_cast<std::size_t>(length);
      if (piece > 6) return fail(kInvalidIpv6Address);
      int numbers_seen = 0;
      while (at(p) != kEnd) {
        std::optional<unsigned> part;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return fail(kInvalidIpv6Address);
        }
        if (!is_ascii_digit(at(p))) return fail(kInvalidIpv6Address);
        while (is_ascii_digit(at(p))) {
          unsigned digit = static_cast<unsigned>(at(p) - '0');
          if (!part) part = digit;
          else if (*part == 0) return fail(kInvalidIpv6Address);
          else part = *part * 10 + digit;
          if (*part > 255) return fail(kInvalidIpv6Address);
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return fail(kInvalidIpv6Address);
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (at(p) == kEnd) return fail(kInvalidIpv6Address);
    } else if (at(p) != kEnd) {
      return fail(kInvalidIpv6Address);
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    int swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return fail(kInvalidIpv6Address);
  }

  // The first longest run of two or more zero pieces is written "::".
  int best_start = -1, best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (i == best_start) {
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string hex;
    for (unsigned v = address[i]; v != 0 || hex.empty(); v >>= 4) hex.insert(hex.begin(), kHex[v & 0xF]);
    out += hex;
    if (i != 7) out += ":";
  }
  return out + "]";
}

struct Idn2Text {
  char* text = nullptr;
  ~Idn2Text() { std::free(text); }
};

// One label through IDNA2008 with the compatibility mapping.
Result<std::string> label_to_ascii(const std::string& label) {
  Idn2Text out;
  if (idn2_to_ascii_8z(label.c_str(), &out.text, IDN2_NONTRANSITIONAL) != IDN2_OK || out.text == nullptr) {
    return fail(kInvalidDomainName);
  }
  return std::string(out.text);
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
}

bool starts_with_ace_prefix(std::string_view label) { return label.size() >= 4 && lower(label.substr(0, 4)) == "xn--"; }

// Domain to ASCII. Labels of plain ASCII without the "xn--" prefix are only lower-cased (the
// standard's own shortcut, which also keeps labels such as "-foo" that IDNA2008 would refuse);
// the others go through libidn2 one by one.
Result<std::string> domain_to_ascii(const std::string& domain) {
  std::string mapped;
  // The ideographic and full-width full stops separate labels too.
  for (std::size_t i = 0; i < domain.size(); ++i) {
    std::string_view rest = std::string_view(domain).substr(i);
    if (rest.starts_with("\xE3\x80\x82") || rest.starts_with("\xEF\xBC\x8E") || rest.starts_with("\xEF\xBD\xA1")) {
      mapped.push_back('.');
      i += 2;
    } else {
      mapped.push_back(domain[i]);
    }
  }
  std::string out;
  bool first = true;
  for (auto label : split(mapped, '.')) {
    if (!first) out.push_back('.');
    first = false;
    if (is_ascii(label) && !starts_with_ace_prefix(label)) {
      out += lower(label);
      continue;
    }
    auto ascii = label_to_ascii(is_ascii(label) ? lower(label) : std::string(label));
    if (!ascii) return ascii;
    out += *ascii;
  }
  if (out.empty()) return fail(kInvalidDomainName);
  return out;
}

Result<std::string> parse_opaque_host(std::string_view input) {
  if (std::any_of(input.begin(), input.end(), [](unsigned char c) { return is_forbidden_host_code_point(c); }))
    return fail(kInvalidDomainCharacter);
  return percent_encode(input, in_c0_control_set);
}

Result<std::string> parse_host(std::string_view input, bool opaque) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']') || input.size() < 2) return fail(kInvalidIpv6Address);
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (opaque) return parse_opaque_host(input);
  // Bytes that do not decode as UTF-8 become U+FFFD, which IDNA then refuses.
  auto ascii = domain_to_ascii(lossy_utf8(percent_decode(input)));
  if (!ascii) return ascii;
  if (std::any_of(ascii->begin(), ascii->end(), [](unsigned char c) { return is_forbidden_domain_code_point(c); }))
    return fail(kInvalidDomainCharacter);
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// --- paths ---

bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(text[0])) && (text[1] == ':' || text[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view text) { return is_windows_drive_letter(text) && text[1] == ':'; }

bool is_single_dot(std::string_view segment) { return segment == "." || lower(segment) == "%2e"; }
bool is_double_dot(std::string_view segment) {
  std::string l = lower(segment);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// --- the state machine ---

enum class State {
  SchemeStart, Scheme, NoScheme, SpecialAuthoritySlashes, PathOrAuthority, SpecialAuthorityIgnoreSlashes,
  Authority, Host, Port, File, FileSlash, FileHost, PathStart, Path, OpaquePath, Query, Fragment,
};

class Parser {
 public:
  explicit Parser(std::string input) : input_(std::move(input)) {}

  Result<WebAddress> run() {
    for (;; ++p_) {
      auto step = dispatch();
      if (!step) return std::unexpected(step.error());
      if (p_ >= static_cast<long>(input_.size())) break;  // the pointer was on the end
    }
    return std::move(url_);
  }

 private:
  int c() const {
    return p_ >= 0 && static_cast<std::size_t>(p_) < input_.size() ? static_cast<unsigned char>(input_[p_]) : kEnd;
  }
  std::string_view remaining() const {
    auto next = static_cast<std::size_t>(p_ + 1);
    return next < input_.size() ? std::string_view(input_).substr(next) : std::string_view();
  }
  bool special() const { return is_special_scheme(url_.scheme); }
  void start_query() {
    url_.query = "";
    state_ = State::Query;
  }
  void start_fragment() {
    url_.fragment = "";
    state_ = State::Fragment;
  }
  // Moves to `next`, which reads the current code point again.
  void reprocess_in(State next) {
    state_ = next;
    --p_;
  }
  bool ends_authority(int ch) const {
    return ch == kEnd || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\');
  }

  Result<void> dispatch() {
    switch (state_) {
      case State::SchemeStart: return scheme_start();
      case State::Scheme: return scheme();
      case State::NoScheme: return fail(kRelativeUrlWithoutBase);
      case State::SpecialAuthoritySlashes: return special_authority_slashes();
      case State::PathOrAuthority: return path_or_authority();
      case State::SpecialAuthorityIgnoreSlashes: return special_authority_ignore_slashes();
      case State::Authority: return authority();
      case State::Host: return host();
      case State::Port: return port();
      case State::File: return file();
      case State::FileSlash: return file_slash();
      case State::FileHost: return file_host();
      case State::PathStart: return path_start();
      case State::Path: return path();
      case State::OpaquePath: return opaque_path();
      case State::Query: return query();
      case State::Fragment: return fragment();
    }
    return {};
  }

  Result<void> scheme_start() {
    if (is_ascii_alpha(c())) {
      buffer_.push_back(lower(static_cast<char>(c())));
      state_ = State::Scheme;
    } else {
      reprocess_in(State::NoScheme);
    }
    return {};
  }

  Result<void> scheme() {
    int ch = c();
    if (is_ascii_alnum(ch) || ch == '+' || ch == '-' || ch == '.') {
      buffer_.push_back(lower(static_cast<char>(ch)));
      return {};
    }
    if (ch != ':') {
      buffer_.clear();
      state_ = State::NoScheme;
      p_ = -1;
      return {};
    }
    url_.scheme = std::move(buffer_);
    buffer_.clear();
    if (url_.scheme == "file") {
      state_ = State::File;
    } else if (special()) {
      state_ = State::SpecialAuthoritySlashes;
    } else if (remaining().starts_with('/')) {
      state_ = State::PathOrAuthority;
      ++p_;
    } else {
      url_.opaque_path = "";
      state_ = State::OpaquePath;
    }
    return {};
  }

  Result<void> special_authority_slashes() {
    state_ = State::SpecialAuthorityIgnoreSlashes;
    if (c() == '/' && remaining().starts_with('/')) ++p_;
    else --p_;
    return {};
  }

  Result<void> path_or_authority() {
    if (c() == '/') state_ = State::Authority;
    else reprocess_in(State::Path);
    return {};
  }

  Result<void> special_authority_ignore_slashes() {
    if (c() != '/' && c() != '\\') reprocess_in(State::Authority);
    return {};
  }

  Result<void> authority() {
    int ch = c();
    if (ch == '@') {
      if (at_sign_seen_) buffer_.insert(0, "%40");
      at_sign_seen_ = true;
      for (unsigned char b : buffer_) {
        if (b == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        percent_encode(password_token_seen_ ? url_.password : url_.username, b, in_userinfo_set);
      }
      buffer_.clear();
    } else if (ends_authority(ch)) {
      if (at_sign_seen_ && buffer_.empty()) return fail(kEmptyHost);
      p_ -= static_cast<long>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = State::Host;
    } else {
      buffer_.push_back(static_cast<char>(ch));
    }
    return {};
  }

  Result<void> host() {
    int ch = c();
    if (ch == ':' && !inside_brackets_) {
      if (buffer_.empty()) return fail(kEmptyHost);
      auto parsed = parse_host(buffer_, !special());
      if (!parsed) return std::unexpected(parsed.error());
      url_.host = std::move(*parsed);
      buffer_.clear();
      state_ = State::Port;
    } else if (ends_authority(ch)) {
      --p_;
      if (special() && buffer_.empty()) return fail(kEmptyHost);
      auto parsed = parse_host(buffer_, !special());
      if (!parsed) return std::unexpected(parsed.error());
      url_.host = std::move(*parsed);
      buffer_.clear();
      state_ = State::PathStart;
    } else {
      if (ch == '[') inside_brackets_ = true;
      if (ch == ']') inside_brackets_ = false;
      buffer_.push_back(static_cast<char>(ch));
    }
    return {};
  }

  Result<void> port() {
    int ch = c();
    if (is_ascii_digit(ch)) {
      // Only the value matters; a long run of digits must not overflow on the way.
      if (port_value_ <= 65535) port_value_ = port_value_ * 10 + static_cast<unsigned>(ch - '0');
      buffer_.push_back(static_cast<char>(ch));
      return {};
    }
    if (!ends_authority(ch)) return fail(kInvalidPort);
    if (!buffer_.empty()) {
      if (port_value_ > 65535) return fail(kInvalidPort);
      auto value = static_cast<std::uint16_t>(port_value_);
      if (special_default_port(url_.scheme) == value) url_.port.reset();
      else url_.port = value;
      buffer_.clear();
    }
    reprocess_in(State::PathStart);
    return {};
  }

  Result<void> file() {
    url_.scheme = "file";
    url_.host = "";
    if (c() == '/' || c() == '\\') state_ = State::FileSlash;
    else reprocess_in(State::Path);
    return {};
  }

  Result<void> file_slash() {
    if (c() == '/' || c() == '\\') state_ = State::FileHost;
    else reprocess_in(State::Path);
    return {};
  }

  Result<void> file_host() {
    int ch = c();
    if (!(ch == kEnd || ch == '/' || ch == '\\' || ch == '?' || ch == '#')) {
      buffer_.push_back(static_cast<char>(ch));
      return {};
    }
    --p_;
    if (is_windows_drive_letter(buffer_)) {
      // "file://C:/…": the drive letter is the path's first segment; the buffer carries on there.
      state_ = State::Path;
      return {};
    }
    if (buffer_.empty()) {
      url_.host = "";
    } else {
      auto parsed = parse_host(buffer_, false);
      if (!parsed) return std::unexpected(parsed.error());
      url_.host = *parsed == "localhost" ? std::string() : std::move(*parsed);
      buffer_.clear();
    }
    state_ = State::PathStart;
    return {};
  }

  Result<void> path_start() {
    int ch = c();
    if (special()) {
      state_ = State::Path;
      if (ch != '/' && ch != '\\') --p_;
    } else if (ch == '?') {
      start_query();
    } else if (ch == '#') {
      start_fragment();
    } else if (ch != kEnd) {
      state_ = State::Path;
      if (ch != '/') --p_;
    }
    return {};
  }

  void shorten_path() {
    if (url_.scheme == "file" && url_.path.size() == 1 && is_normalized_windows_drive_letter(url_.path[0])) return;
    if (!url_.path.empty()) url_.path.pop_back();
  }

  Result<void> path() {
    int ch = c();
    const bool slash = ch == '/' || (special() && ch == '\\');
    if (!(ch == kEnd || slash || ch == '?' || ch == '#')) {
      percent_encode(buffer_, static_cast<unsigned char>(ch), in_path_set);
      return {};
    }
    if (is_double_dot(buffer_)) {
      shorten_path();
      if (!slash) url_.path.emplace_back();
    } else if (is_single_dot(buffer_)) {
      if (!slash) url_.path.emplace_back();
    } else {
      if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
      url_.path.push_back(buffer_);
    }
    buffer_.clear();
    if (ch == '?') start_query();
    else if (ch == '#') start_fragment();
    return {};
  }

  Result<void> opaque_path() {
    int ch = c();
    if (ch == '?') start_query();
    else if (ch == '#') start_fragment();
    else if (ch != kEnd) percent_encode(*url_.opaque_path, static_cast<unsigned char>(ch), in_c0_control_set);
    return {};
  }

  Result<void> query() {
    int ch = c();
    if (ch == '#' || ch == kEnd) {
      *url_.query += percent_encode(buffer_, special() ? in_special_query_set : in_query_set);
      buffer_.clear();
      if (ch == '#') start_fragment();
    } else {
      buffer_.push_back(static_cast<char>(ch));
    }
    return {};
  }

  Result<void> fragment() {
    if (c() != kEnd) percent_encode(*url_.fragment, static_cast<unsigned char>(c()), in_fragment_set);
    return {};
  }

  std::string input_;
  long p_ = 0;
  State state_ = State::SchemeStart;
  std::string buffer_;
  WebAddress url_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  unsigned port_value_ = 0;
};

std::string prepare(std::string_view input) {
  auto c0_or_space = [](unsigned char c) { return c <= 0x20; };
  while (!input.empty() && c0_or_space(static_cast<unsigned char>(input.front()))) input.remove_prefix(1);
  while (!input.empty() && c0_or_space(static_cast<unsigned char>(input.back()))) input.remove_suffix(1);
  std::string out;
  out.reserve(input.size());
  for (char c : input)
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  return out;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

std::optional<std::uint16_t> special_default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::string authority_text(std::string_view username, std::string_view password, std::string_view host,
                           std::optional<std::uint16_t> port) {
  std::string out;
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty()) {
      out += ':';
      out += password;
    }
    out += '@';
  }
  out += host;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

std::string WebAddress::text() const {
  std::string out = scheme + ":";
  if (host) out += "//" + authority_text(username, password, *host, port);
  if (opaque_path) {
    out += *opaque_path;
  } else {
    // "web+demo:/.//not-a-host/": a path starting with an empty segment, without a host, would
    // otherwise read back as an authority.
    if (!host && path.size() > 1 && path[0].empty()) out += "/.";
    for (const auto& segment : path) out += "/" + segment;
  }
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::optional<std::string> WebAddress::origin() const {
  if (scheme == "blob") {
    if (!opaque_path) return std::nullopt;
    auto inner = parse_web_address_text(*opaque_path);
    if (!inner || (inner->scheme != "http" && inner->scheme != "https")) return std::nullopt;
    return inner->origin();
  }
  if (!special_default_port(scheme) || !host) return std::nullopt;
  std::string out = scheme + "://" + *host;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

Result<WebAddress> parse_web_address_text(std::string_view input) { return Parser(prepare(input)).run(); }

}  // namespace corvantel
