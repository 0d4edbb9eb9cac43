#include "base/unicode_text.hpp"

#include <cstdint>

namespace corvantel {
namespace {

// Decodes one code point at `text[at]`; the byte length is 0 when the sequence is not valid
// UTF-8 (overlong forms, surrogates and values above U+10FFFF included).
struct Decoded {
  char32_t code = 0;
  std::size_t length = 0;
};

Decoded decode(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t length;
  char32_t code;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return {};
  }
  if (at + length > text.size()) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {};
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, length};
}


// Length of the valid sequence at `at`, or 0 with `bad` set to the length of its maximal invalid
// prefix: the bytes one U+FFFD stands for, as Unicode recommends for lossy conversion.
std::size_t valid_sequence(std::string_view s, std::size_t at, std::size_t& bad) {
  const auto c = static_cast<unsigned char>(s[at]);
  if (c < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) length = 2;
  else if (c == 0xE0) length = 3, low = 0xA0;
  else if (c >= 0xE1 && c <= 0xEC) length = 3;
  else if (c == 0xED) length = 3, high = 0x9F;
  else if (c >= 0xEE && c <= 0xEF) length = 3;
  else if (c == 0xF0) length = 4, low = 0x90;
  else if (c >= 0xF1 && c <= 0xF3) length = 4;
  else if (c == 0xF4) length = 4, high = 0x8F;
  else {
    bad = 1;
    return 0;
  }
  std::size_t i = 1;
  for (; i < length && at + i < s.size(); ++i) {
    const auto d = static_cast<unsigned char>(s[at + i]);
    if (d < (i == 1 ? low : 0x80) || d > (i == 1 ? high : 0xBF)) break;
  }
  if (i == length) return length;
  bad = i;
  return 0;
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    auto d = decode(text, at);
    if (d.length == 0) return false;
    at += d.length;
  }
  return true;
}

std::size_t white_space_length(std::string_view text) {
  if (text.empty()) return 0;
  auto d = decode(text, 0);
  return d.length != 0 && is_white_space(d.code) ? d.length : 0;
}

std::string_view trim_trailing_white_space(std::string_view text) {
  // Walk forward, remembering the end of the last character that is not white space.
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    auto d = decode(text, at);
    const bool space = d.length != 0 && is_white_space(d.code);
    at += d.length == 0 ? 1 : d.length;
    if (!space) end = at;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto n = white_space_length(text.substr(start));
    if (n == 0) break;
    start += n;
  }
  return trim_trailing_white_space(text.substr(start));
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t bad = 0;
    if (std::size_t length = valid_sequence(bytes, at, bad)) {
      out.append(bytes.substr(at, length));
      at += length;
    } else {
      out.append("\xEF\xBF\xBD");
      at += bad;
    }
  }
  return out;
}

std::string shorten_text(std::string_view text, std::size_t max_chars) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < max_chars; ++count) {
    const std::size_t length = decode(text, at).length;
    at += length == 0 ? 1 : length;
  }
  if (at >= text.size()) return std::string(text);
  return std::string(text.substr(0, at)) + "\u2026";
}

std::string with_visible_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20) {
      out += "\xE2\x90";
      out += static_cast<char>(0x80 + byte);
    } else if (byte == 0x7F) {
      out += "\u2421";
    } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      // U+0080 to U+009F are C2 80 to C2 9F.
      out += "\uFFFD";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace corvantel
