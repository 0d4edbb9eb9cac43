#include "support/desktop_entry.hpp"

namespace corvantel::test {

std::string desktop_entry_value(const std::string& entry, const std::string& key) {
  const std::string marker = "\n" + key + "=";
  const auto at = entry.find(marker);
  if (at == std::string::npos) return "";
  const auto start = at + marker.size();
  return entry.substr(start, entry.find('\n', start) - start);
}

}  // namespace corvantel::test
