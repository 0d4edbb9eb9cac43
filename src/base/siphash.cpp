#include "base/siphash.hpp"

#include <bit>
#include <cstring>

namespace corvantel {
namespace {

constexpr int kCompressionRounds = 1;
constexpr int kFinalizationRounds = 3;

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void compress(std::uint64_t block) {
    v3 ^= block;
    for (int i = 0; i < kCompressionRounds; ++i) round();
    v0 ^= block;
  }
};

// Message blocks are read little-endian, whatever the machine's byte order.
std::uint64_t little_endian(const unsigned char* bytes, std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  return value;
}

}  // namespace

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view message) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
  const std::size_t whole = message.size() / 8 * 8;
  for (std::size_t at = 0; at < whole; at += 8) s.compress(little_endian(bytes + at, 8));
  // The last block carries the remaining bytes and, in its top byte, the length modulo 256.
  const std::uint64_t last =
      little_endian(bytes + whole, message.size() - whole) | (static_cast<std::uint64_t>(message.size() & 0xFF) << 56);
  s.compress(last);
  s.v2 ^= 0xFF;
  for (int i = 0; i < kFinalizationRounds; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace corvantel
