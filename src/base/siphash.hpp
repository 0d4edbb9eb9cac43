#pragma once
// SipHash with one compression round per block and three finalization rounds (SipHash-1-3), the
// variant that keys names which must stay the same across runs and machines. The common
// libraries carry only SipHash-2-4, whose values differ.

#include <cstdint>
#include <string_view>

namespace corvantel {

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view message);

}  // namespace corvantel
