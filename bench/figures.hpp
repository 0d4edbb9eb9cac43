#pragma once
// Figures the benchmarks print.

#include <algorithm>
#include <vector>

namespace corvantel::bench {

// The middle value of a non-empty list (the upper one of an even count).
inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace corvantel::bench
