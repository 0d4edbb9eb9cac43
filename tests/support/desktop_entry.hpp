#pragma once
// Reading a desktop entry's text the way the tests of the packaged entry need it.

#include <string>

namespace corvantel::test {

// The value of `key` in a desktop entry's text (after its first line), or empty.
std::string desktop_entry_value(const std::string& entry, const std::string& key);

}  // namespace corvantel::test
