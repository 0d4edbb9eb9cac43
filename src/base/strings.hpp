#pragma once

#include <string>
#include <string_view>

namespace corvantel {

// Joins texts; error messages are built from constants and names.
template <typename... Parts>
std::string concat(const Parts&... parts) {
  std::string out;
  (out.append(std::string_view(parts)), ...);
  return out;
}

}  // namespace corvantel
