#pragma once
// A strict JSON reader for the files and records that decide on their own what is valid:
// settings.json, the policy file and host notice records.
//
// A general JSON library would silently accept what these formats must reject (a repeated key,
// 3.0 where an integer belongs) and could not say where a problem is. The reader is a cursor:
// record readers pull the values they know with their exact types and skip the others, so a
// skipped value is checked for well-formedness without being built, at any depth, and without
// recursion.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace corvantel::json {

enum class Kind { Null, Bool, Number, String, Array, Object };

// Where a value starts: 1-based line, and 1-based column counted in characters.
struct Position {
  std::size_t line = 1;
  std::size_t column = 1;
};

// A value read whole. Numbers keep their text as written, so a value the shell does not know is
// written back exactly as it was read.
struct Value {
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;  // a string's contents, or a number as written
  std::vector<Value> items;
  std::vector<std::pair<std::string, Value>> members;  // in reading order, keys unique (last wins)

  static Value null() { return {}; }
  static Value from_bool(bool b) {
    Value v;
    v.kind = Kind::Bool;
    v.boolean = b;
    return v;
  }
  static Value from_string(std::string s) {
    Value v;
    v.kind = Kind::String;
    v.text = std::move(s);
    return v;
  }
  const Value* member(std::string_view key) const;
  bool operator==(const Value&) const = default;
};

std::string_view kind_name(Kind kind);  // "null", "a boolean", "a number", ...

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view text);

// `bytes` with every ill-formed sequence replaced by U+FFFD, for display and JSON.
std::string to_valid_utf8(std::string_view bytes);

class Cursor {
 public:
  // `text` must outlive the cursor.
  explicit Cursor(std::string_view text) : text_(text) {}

  // The kind of the next value, after white space; an error at the end of the text or at a
  // character that cannot start a value.
  Result<Kind> peek();
  // Where the next token starts (after white space).
  Position position();

  Result<void> read_null();
  Result<bool> read_bool();
  Result<std::string> read_string();
  // The number's text as written, checked against the JSON grammar.
  Result<std::string> read_number();

  // Calls `member(key, key_position)` for each member of the object at the cursor; `member` must
  // consume the value. Stops at the first error.
  Result<void> read_object(const std::function<Result<void>(const std::string&, Position)>& member);
  // Calls `element(index)` for each element of the array at the cursor; `element` must consume it.
  Result<void> read_array(const std::function<Result<void>(std::size_t)>& element);

  // Checks and passes over one value of any depth.
  Result<void> skip_value();
  // Reads one value whole. `max_levels` bounds the nesting of arrays and objects inside it (a
  // scalar needs none, `[]` needs one).
  Result<Value> read_value(int max_levels);

  // Only white space may follow the top-level value.
  Result<void> finish();

  // "{what} at line L column C" for a problem at `at`.
  static std::string error_at(std::string_view what, Position at);

 private:
  void skip_space();
  bool at_end() const { return offset_ >= text_.size(); }
  char current() const { return text_[offset_]; }
  void advance(std::size_t bytes = 1);
  std::unexpected<std::string> fail_here(std::string_view what);
  Result<void> expect_literal(std::string_view literal);
  Result<std::uint32_t> read_hex4();

  std::string_view text_;
  std::size_t offset_ = 0;
  Position at_;
};

// Reads `text` as one value with nothing but white space after it.
Result<Value> parse(std::string_view text, int max_levels);

// The pretty form: two spaces per level, "key": value, empty containers as [] and {}, no final
// line feed. Strings escape only the quote, the backslash and control characters.
std::string write_pretty(const Value& value);

}  // namespace corvantel::json
