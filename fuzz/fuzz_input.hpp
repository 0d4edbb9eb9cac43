#pragma once
// What every fuzz target shares: the input as text, the input cut into parts for targets that
// read several texts, and the check that turns a broken property into a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace corvantel::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The text cut at its first `count - 1` line feeds; the last part keeps any further line feeds.
// Missing parts are empty, so every input gives exactly `count` parts.
inline std::vector<std::string_view> parts(std::string_view text, std::size_t count) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < count) {
    const auto newline = text.find('\n');
    out.push_back(text.substr(0, newline));
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
  }
  out.push_back(text);
  return out;
}

// A reader may refuse any input, but what it accepts must hold together: a failed property is a
// finding, reported like a crash so libFuzzer keeps the input.
inline void require(bool property, const char* what) {
  if (property) return;
  std::fprintf(stderr, "fuzz property failed: %s\n", what);
  std::abort();
}

}  // namespace corvantel::fuzz
