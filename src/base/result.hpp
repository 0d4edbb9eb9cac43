#pragma once
// Results as values: a function that can fail returns Result<T>, carrying either the value or the
// error text that a person or a page will read. Nothing is thrown across a GLib callback or a
// thread boundary.

#include <expected>
#include <string>
#include <utility>

namespace corvantel {

template <typename T>
using Result = std::expected<T, std::string>;

// Spelled out at call sites: `return fail("not allowed here");`
inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace corvantel
