#include "base/json_reader.hpp"

#include <cstdio>

namespace corvantel::json {
namespace {

constexpr std::string_view kEndOfInput = "unexpected end of input";
constexpr std::string_view kExpectedValue = "expected a value";
constexpr std::string_view kTrailing = "trailing characters";
constexpr std::string_view kTooDeep = "nesting too deep";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void write_string(std::string& out, std::string_view s) {
  out.push_back('"');
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += buf;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void write_value(std::string& out, const Value& v, int indent) {
  const std::string inner(static_cast<std::size_t>(indent + 1) * 2, ' ');
  const std::string outer(static_cast<std::size_t>(indent) * 2, ' ');
  switch (v.kind) {
    case Kind::Null:
      out += "null";
      return;
    case Kind::Bool:
      out += v.boolean ? "true" : "false";
      return;
    case Kind::Number:
      out += v.text;
      return;
    case Kind::String:
      write_string(out, v.text);
      return;
    case Kind::Array:
      if (v.items.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      for (std::size_t i = 0; i < v.items.size(); ++i) {
        out += inner;
        write_value(out, v.items[i], indent + 1);
        out += i + 1 < v.items.size() ? ",\n" : "\n";
      }
      out += outer + "]";
      return;
    case Kind::Object:
      if (v.members.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      for (std::size_t i = 0; i < v.members.size(); ++i) {
        out += inner;
        write_string(out, v.members[i].first);
        out += ": ";
        write_value(out, v.members[i].second, indent + 1);
        out += i + 1 < v.members.size() ? ",\n" : "\n";
      }
      out += outer + "}";
      return;
  }
}

}  // namespace

const Value* Value::member(std::string_view key) const {
  for (const auto& [name, value] : members) {
    if (name == key) return &value;
  }
  return nullptr;
}

std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return "a boolean";
    case Kind::Number:
      return "a number";
    case Kind::String:
      return "a string";
    case Kind::Array:
      return "an array";
    case Kind::Object:
      return "an object";
  }
  return "a value";
}

namespace {

// Length of the well-formed sequence at `i`, or 0.
std::size_t utf8_sequence_at(std::string_view text, std::size_t i) {
  const std::size_t n = text.size();
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) return 1;
  std::size_t len = 0;
  std::uint32_t cp = 0;
  if ((b & 0xE0) == 0xC0) {
    len = 2;
    cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3;
    cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4;
    cp = b & 0x07;
  } else {
    return 0;
  }
  if (i + len > n) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = utf8_sequence_at(text, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t len = utf8_sequence_at(bytes, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string Cursor::error_at(std::string_view what, Position at) {
  return std::string(what) + " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
}

void Cursor::advance(std::size_t bytes) {
  for (std::size_t k = 0; k < bytes && offset_ < text_.size(); ++k, ++offset_) {
    const auto b = static_cast<unsigned char>(text_[offset_]);
    if (b == '\n') {
      ++at_.line;
      at_.column = 1;
    } else if ((b & 0xC0) != 0x80) {
      ++at_.column;
    }
  }
}

void Cursor::skip_space() {
  while (!at_end() && is_space(current())) advance();
}

std::unexpected<std::string> Cursor::fail_here(std::string_view what) {
  return fail(error_at(at_end() ? kEndOfInput : what, at_));
}

Position Cursor::position() {
  skip_space();
  return at_;
}

Result<Kind> Cursor::peek() {
  skip_space();
  if (at_end()) return fail_here(kEndOfInput);
  const char c = current();
  switch (c) {
    case 'n':
      return Kind::Null;
    case 't':
    case 'f':
      return Kind::Bool;
    case '"':
      return Kind::String;
    case '[':
      return Kind::Array;
    case '{':
      return Kind::Object;
    default:
      if (c == '-' || is_digit(c)) return Kind::Number;
      return fail_here(kExpectedValue);
  }
}

Result<void> Cursor::expect_literal(std::string_view literal) {
  for (char c : literal) {
    if (at_end() || current() != c) return fail_here("invalid literal");
    advance();
  }
  return {};
}

Result<void> Cursor::read_null() {
  skip_space();
  return expect_literal("null");
}

Result<bool> Cursor::read_bool() {
  skip_space();
  if (!at_end() && current() == 't') {
    if (auto r = expect_literal("true"); !r) return std::unexpected(r.error());
    return true;
  }
  if (auto r = expect_literal("false"); !r) return std::unexpected(r.error());
  return false;
}

Result<std::uint32_t> Cursor::read_hex4() {
  std::uint32_t value = 0;
  for (int k = 0; k < 4; ++k) {
    if (at_end()) return fail_here(kEndOfInput);
    const char c = current();
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else
      return fail_here("invalid escape");
    value = value * 16 + digit;
    advance();
  }
  return value;
}

Result<std::string> Cursor::read_string() {
  skip_space();
  if (at_end() || current() != '"') return fail_here("expected a string");
  advance();
  std::string out;
  while (true) {
    if (at_end()) return fail_here(kEndOfInput);
    const char c = current();
    if (c == '"') {
      advance();
      return out;
    }
    if (static_cast<unsigned char>(c) < 0x20) return fail_here("control character in a string");
    if (c != '\\') {
      out.push_back(c);
      advance();
      continue;
    }
    advance();
    if (at_end()) return fail_here(kEndOfInput);
    const char e = current();
    switch (e) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '/':
        out.push_back('/');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        advance();
        auto first = read_hex4();
        if (!first) return std::unexpected(first.error());
        std::uint32_t cp = *first;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_here("lone surrogate in an escape");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (at_end() || current() != '\\') return fail_here("lone surrogate in an escape");
          advance();
          if (at_end() || current() != 'u') return fail_here("lone surrogate in an escape");
          advance();
          auto second = read_hex4();
          if (!second) return std::unexpected(second.error());
          if (*second < 0xDC00 || *second > 0xDFFF) return fail_here("lone surrogate in an escape");
          cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
        }
        append_utf8(out, cp);
        continue;  // read_hex4 has advanced past the digits
      }
      default:
        return fail_here("invalid escape");
    }
    advance();
  }
}

Result<std::string> Cursor::read_number() {
  skip_space();
  const std::size_t start = offset_;
  if (!at_end() && current() == '-') advance();
  if (at_end() || !is_digit(current())) return fail_here("invalid number");
  if (current() == '0') {
    advance();
  } else {
    while (!at_end() && is_digit(current())) advance();
  }
  if (!at_end() && current() == '.') {
    advance();
    if (at_end() || !is_digit(current())) return fail_here("invalid number");
    while (!at_end() && is_digit(current())) advance();
  }
  if (!at_end() && (current() == 'e' || current() == 'E')) {
    advance();
    if (!at_end() && (current() == '+' || current() == '-')) advance();
    if (at_end() || !is_digit(current())) return fail_here("invalid number");
    while (!at_end() && is_digit(current())) advance();
  }
  return std::string(text_.substr(start, offset_ - start));
}

Result<void> Cursor::read_object(const std::function<Result<void>(const std::string&, Position)>& member) {
  skip_space();
  if (at_end() || current() != '{') return fail_here("expected an object");
  advance();
  skip_space();
  if (!at_end() && current() == '}') {
    advance();
    return {};
  }
  while (true) {
    skip_space();
    const Position key_at = at_;
    if (at_end() || current() != '"') return fail_here("expected a key in double quotes");
    auto key = read_string();
    if (!key) return std::unexpected(key.error());
    skip_space();
    if (at_end() || current() != ':') return fail_here("expected `:`");
    advance();
    if (auto r = member(*key, key_at); !r) return r;
    skip_space();
    if (at_end()) return fail_here(kEndOfInput);
    if (current() == ',') {
      advance();
      continue;
    }
    if (current() == '}') {
      advance();
      return {};
    }
    return fail_here("expected `,` or `}`");
  }
}

Result<void> Cursor::read_array(const std::function<Result<void>(std::size_t)>& element) {
  skip_space();
  if (at_end() || current() != '[') return fail_here("expected an array");
  advance();
  skip_space();
  if (!at_end() && current() == ']') {
    advance();
    return {};
  }
  for (std::size_t index = 0;; ++index) {
    if (auto r = element(index); !r) return r;
    skip_space();
    if (at_end()) return fail_here(kEndOfInput);
    if (current() == ',') {
      advance();
      continue;
    }
    if (current() == ']') {
      advance();
      return {};
    }
    return fail_here("expected `,` or `]`");
  }
}

Result<void> Cursor::skip_value() {
  // An explicit stack instead of recursion: a skipped value may nest arbitrarily deep.
  std::vector<char> open;  // '[' or '{'
  bool want_value = true;
  while (true) {
    if (want_value) {
      auto kind = peek();
      if (!kind) return std::unexpected(kind.error());
      switch (*kind) {
        case Kind::Null:
          if (auto r = read_null(); !r) return r;
          break;
        case Kind::Bool:
          if (auto r = read_bool(); !r) return std::unexpected(r.error());
          break;
        case Kind::Number:
          if (auto r = read_number(); !r) return std::unexpected(r.error());
          break;
        case Kind::String:
          if (auto r = read_string(); !r) return std::unexpected(r.error());
          break;
        case Kind::Array:
          advance();
          skip_space();
          if (!at_end() && current() == ']') {
            advance();
            break;
          }
          open.push_back('[');
          continue;
        case Kind::Object:
          advance();
          skip_space();
          if (!at_end() && current() == '}') {
            advance();
            break;
          }
          open.push_back('{');
          if (at_end() || current() != '"') return fail_here("expected a key in double quotes");
          if (auto r = read_string(); !r) return std::unexpected(r.error());
          skip_space();
          if (at_end() || current() != ':') return fail_here("expected `:`");
          advance();
          continue;
      }
      want_value = false;
    }
    if (open.empty()) return {};
    skip_space();
    if (at_end()) return fail_here(kEndOfInput);
    const char close = open.back() == '[' ? ']' : '}';
    if (current() == close) {
      advance();
      open.pop_back();
      continue;
    }
    if (current() != ',') return fail_here(close == ']' ? "expected `,` or `]`" : "expected `,` or `}`");
    advance();
    if (open.back() == '{') {
      skip_space();
      if (at_end() || current() != '"') return fail_here("expected a key in double quotes");
      if (auto r = read_string(); !r) return std::unexpected(r.error());
      skip_space();
      if (at_end() || current() != ':') return fail_here("expected `:`");
      advance();
    }
    want_value = true;
  }
}

Result<Value> Cursor::read_value(int max_levels) {
  auto kind = peek();
  if (!kind) return std::unexpected(kind.error());
  Value v;
  v.kind = *kind;
  switch (*kind) {
    case Kind::Null:
      if (auto r = read_null(); !r) return std::unexpected(r.error());
      return v;
    case Kind::Bool: {
      auto b = read_bool();
      if (!b) return std::unexpected(b.error());
      v.boolean = *b;
      return v;
    }
    case Kind::Number: {
      auto n = read_number();
      if (!n) return std::unexpected(n.error());
      v.text = std::move(*n);
      return v;
    }
    case Kind::String: {
      auto s = read_string();
      if (!s) return std::unexpected(s.error());
      v.text = std::move(*s);
      return v;
    }
    case Kind::Array:
    case Kind::Object:
      break;
  }
  if (max_levels < 1) return fail_here(kTooDeep);
  if (*kind == Kind::Array) {
    auto r = read_array([&](std::size_t) -> Result<void> {
      auto item = read_value(max_levels - 1);
      if (!item) return std::unexpected(item.error());
      v.items.push_back(std::move(*item));
      return {};
    });
    if (!r) return std::unexpected(r.error());
    return v;
  }
  auto r = read_object([&](const std::string& key, Position) -> Result<void> {
    auto item = read_value(max_levels - 1);
    if (!item) return std::unexpected(item.error());
    for (auto& [name, existing] : v.members) {
      if (name == key) {
        existing = std::move(*item);
        return {};
      }
    }
    v.members.emplace_back(key, std::move(*item));
    return {};
  });
  if (!r) return std::unexpected(r.error());
  return v;
}

Result<void> Cursor::finish() {
  skip_space();
  if (!at_end()) return fail(error_at(kTrailing, at_));
  return {};
}

Result<Value> parse(std::string_view text, int max_levels) {
  if (!is_valid_utf8(text)) return fail("invalid UTF-8");
  Cursor cursor(text);
  auto value = cursor.read_value(max_levels);
  if (!value) return value;
  if (auto end = cursor.finish(); !end) return std::unexpected(end.error());
  return value;
}

std::string write_pretty(const Value& value) {
  std::string out;
  write_value(out, value, 0);
  return out;
}

}  // namespace corvantel::json
