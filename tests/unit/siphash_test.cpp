#include "base/siphash.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace corvantel {
namespace {

std::string hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::string bytes_up_to(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>(i));
  return out;
}

// Reference values computed outside this code base: with both keys 0 by CPython 3.11's own
// string hash (PYTHONHASHSEED=0, whose algorithm is SipHash-1-3), and with the key 00..0f by a
// separate implementation that reproduces the published SipHash-2-4 vector when run with 2-4
// rounds. Lengths around the 8-byte block edge and past 255 (the length byte wraps) matter most.
TEST(SipHash13, MatchesReferenceValuesAcrossBlockEdgesAndLengthWrap) {
  struct Case {
    std::string name;
    std::uint64_t k0, k1;
    std::string message;
    std::string expected;
  };
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  const Case cases[] = {
      {"one zero byte", 0, 0, std::string(1, '\0'), "68a914128e01e473"},
      {"one letter", 0, 0, "a", "407448d2b89b1813"},
      {"seven bytes", 0, 0, "abcdefg", "6db12aae9070f506"},
      {"one whole block", 0, 0, "abcdefgh", "3f7b849c0b8e35ea"},
      {"a block and one", 0, 0, "abcdefghi", "f89b34a3d11eb6e5"},
      {"fifteen bytes", 0, 0, bytes_up_to(15), "f30eb725bb91c9ea"},
      {"two whole blocks", 0, 0, bytes_up_to(16), "8972188433a5c5b7"},
      {"seventeen bytes", 0, 0, bytes_up_to(17), "4883c49a2c009c1d"},
      {"255 bytes", 0, 0, std::string(255, 'x'), "4bd34c40ef7d284b"},
      {"256 bytes: the length byte wraps to 0", 0, 0, std::string(256, 'x'), "4160fa066cfd2ffd"},
      {"257 bytes", 0, 0, std::string(257, 'x'), "19133ce6ede9d322"},
      {"UTF-8 text", 0, 0, "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x99\x82", "00574908ed48af1e"},
      {"keyed, empty", k0, k1, "", "abac0158050fc4dc"},
      {"keyed, fifteen bytes", k0, k1, bytes_up_to(15), "d320d86d2a519956"},
      {"keyed, sixteen bytes", k0, k1, bytes_up_to(16), "cc4fdd1a7d908b66"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(siphash13(c.k0, c.k1, c.message)), c.expected) << c.name;
}

}  // namespace
}  // namespace corvantel
