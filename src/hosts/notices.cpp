#include "hosts/notices.hpp"

#include <charconv>
#include <functional>
#include <span>

namespace corvantel::hosts {
namespace {

using json::Cursor;
using json::Kind;

// The record itself is level 1; a 128th level of arrays and objects makes the text invalid. Values
// under keys a record does not know are skipped without this limit.
constexpr int kMaxLevels = 127;

// A rejection is only told apart from a record; the text helps when reading a test failure.
std::unexpected<std::string> reject(std::string_view why) { return fail(std::string(why)); }

struct FieldSpec {
  std::string_view key;
  bool required;
  // Reads the value at the cursor; `level` is the level of the record that holds the field.
  std::function<Result<void>(Cursor&, int level)> read;
};

Result<Kind> peek_kind(Cursor& cursor) { return cursor.peek(); }

Result<void> read_record(Cursor& cursor, int level, std::span<const FieldSpec> fields) {
  if (level > kMaxLevels) return reject("nesting too deep");
  std::vector<bool> seen(fields.size(), false);
  auto kind = peek_kind(cursor);
  if (!kind) return std::unexpected(kind.error());
  Result<void> read;
  if (*kind == Kind::Object) {
    read = cursor.read_object([&](const std::string& key, json::Position) -> Result<void> {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key != key) continue;
        if (seen[i]) return reject("duplicate field " + key);
        seen[i] = true;
        return fields[i].read(cursor, level);
      }
      return cursor.skip_value();
    });
  } else if (*kind == Kind::Array) {
    read = cursor.read_array([&](std::size_t index) -> Result<void> {
      if (index >= fields.size()) return reject("too many elements");
      seen[index] = true;
      return fields[index].read(cursor, level);
    });
  } else {
    return reject("not an object or an array");
  }
  if (!read) return read;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].required && !seen[i]) return reject("missing field " + std::string(fields[i].key));
  }
  return {};
}

Result<void> read_text(Cursor& cursor, std::string& out) {
  auto kind = peek_kind(cursor);
  if (!kind) return std::unexpected(kind.error());
  if (*kind != Kind::String) return reject("expected a string");
  auto text = cursor.read_string();
  if (!text) return std::unexpected(text.error());
  out = std::move(*text);
  return {};
}

// Null and a missing key both leave the field absent.
Result<void> read_optional_text(Cursor& cursor, std::optional<std::string>& out) {
  auto kind = peek_kind(cursor);
  if (!kind) return std::unexpected(kind.error());
  if (*kind == Kind::Null) {
    out.reset();
    return cursor.read_null();
  }
  std::string text;
  if (auto r = read_text(cursor, text); !r) return r;
  out = std::move(text);
  return {};
}

Result<void> read_flag(Cursor& cursor, bool& out) {
  auto kind = peek_kind(cursor);
  if (!kind) return std::unexpected(kind.error());
  if (*kind != Kind::Bool) return reject("expected a boolean");
  auto value = cursor.read_bool();
  if (!value) return std::unexpected(value.error());
  out = *value;
  return {};
}

Result<void> read_optional_flag(Cursor& cursor, std::optional<bool>& out) {
  auto kind = peek_kind(cursor);
  if (!kind) return std::unexpected(kind.error());
  if (*kind == Kind::Null) {
    out.reset();
    return cursor.read_null();
  }
  bool value = false;
  if (auto r = read_flag(cursor, value); !r) return r;
  out = value;
  return {};
}

// A signed 64-bit integer: no fraction, no exponent, within range.
Result<void> read_optional_integer(Cursor& cursor, std::optional<std::int64_t>& out) {
  auto kind = peek_kind(cursor);
  if (!kind) return std::unexpected(kind.error());
  if (*kind == Kind::Null) {
    out.reset();
    return cursor.read_null();
  }
  if (*kind != Kind::Number) return reject("expected an integer");
  auto text = cursor.read_number();
  if (!text) return std::unexpected(text.error());
  std::int64_t value = 0;
  const char* first = text->data();
  const char* last = first + text->size();
  auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return reject("expected an integer");
  out = value;
  return {};
}

Result<void> read_text_list(Cursor& cursor, int level, std::vector<std::string>& out) {
  auto kind = peek_kind(cursor);
  if (!kind) return std::unexpected(kind.error());
  if (*kind != Kind::Array) return reject("expected an array");
  if (level + 1 > kMaxLevels) return reject("nesting too deep");
  out.clear();
  return cursor.read_array([&](std::size_t) -> Result<void> {
    std::string text;
    if (auto r = read_text(cursor, text); !r) return r;
    out.push_back(std::move(text));
    return {};
  });
}

Result<void> read_text_map(Cursor& cursor, int level, std::map<std::string, std::string>& out) {
  auto kind = peek_kind(cursor);
  if (!kind) return std::unexpected(kind.error());
  if (*kind != Kind::Object) return reject("expected an object");
  if (level + 1 > kMaxLevels) return reject("nesting too deep");
  out.clear();
  return cursor.read_object([&](const std::string& key, json::Position) -> Result<void> {
    std::string text;
    if (auto r = read_text(cursor, text); !r) return r;
    out[key] = std::move(text);
    return {};
  });
}

Result<void> read_any(Cursor& cursor, int level, std::optional<json::Value>& out) {
  auto kind = peek_kind(cursor);
  if (!kind) return std::unexpected(kind.error());
  if (*kind == Kind::Null) {
    out.reset();
    return cursor.read_null();
  }
  auto value = cursor.read_value(kMaxLevels - level);
  if (!value) return std::unexpected(value.error());
  out = std::move(*value);
  return {};
}

// A nested record, or null for none.
template <typename T>
Result<void> read_optional_record(Cursor& cursor, int level, std::optional<T>& out,
                                  Result<void> (*read)(Cursor&, int, T&)) {
  auto kind = peek_kind(cursor);
  if (!kind) return std::unexpected(kind.error());
  if (*kind == Kind::Null) {
    out.reset();
    return cursor.read_null();
  }
  T record;
  if (auto r = read(cursor, level + 1, record); !r) return r;
  out = std::move(record);
  return {};
}

Result<void> read_plugin_of(Cursor& cursor, int level, PluginOf& out) {
  const FieldSpec fields[] = {
      {"plugin", true, [&](Cursor& c, int) { return read_text(c, out.plugin); }},
      {"place", false, [&](Cursor& c, int) { return read_optional_text(c, out.place); }},
  };
  return read_record(cursor, level, fields);
}

Result<void> read_computer_of(Cursor& cursor, int level, ComputerOf& out) {
  const FieldSpec fields[] = {
      {"name", true, [&](Cursor& c, int) { return read_text(c, out.name); }},
      {"version", false, [&](Cursor& c, int) { return read_optional_text(c, out.version); }},
  };
  return read_record(cursor, level, fields);
}

Result<void> read_kept_of(Cursor& cursor, int level, KeptOf& out) {
  const FieldSpec fields[] = {
      {"path", true, [&](Cursor& c, int) { return read_text(c, out.path); }},
      {"aside", true, [&](Cursor& c, int) { return read_text(c, out.aside); }},
  };
  return read_record(cursor, level, fields);
}

Result<void> read_notice_record(Cursor& cursor, int level, Notice& out) {
  const FieldSpec fields[] = {
      {"title", false, [&](Cursor& c, int) { return read_optional_text(c, out.title); }},
      {"body", false, [&](Cursor& c, int) { return read_optional_text(c, out.body); }},
      {"kind", false, [&](Cursor& c, int) { return read_optional_text(c, out.kind); }},
      {"id", false, [&](Cursor& c, int) { return read_optional_text(c, out.id); }},
      {"question", false, [&](Cursor& c, int) { return read_optional_text(c, out.question); }},
      {"work", false, [&](Cursor& c, int l) { return read_any(c, l, out.work); }},
      {"settings", false, [&](Cursor& c, int) { return read_flag(c, out.settings); }},
      {"answered", false, [&](Cursor& c, int l) { return read_text_list(c, l, out.answered); }},
      {"viewed", false, [&](Cursor& c, int) { return read_optional_flag(c, out.viewed); }},
      {"pending", false, [&](Cursor& c, int) { return read_optional_integer(c, out.pending); }},
      {"session", false, [&](Cursor& c, int) { return read_optional_text(c, out.session); }},
      {"workspace", false, [&](Cursor& c, int) { return read_optional_text(c, out.workspace); }},
      {"team", false, [&](Cursor& c, int) { return read_optional_text(c, out.team); }},
      {"sound", false, [&](Cursor& c, int) { return read_flag(c, out.sound); }},
      {"plugin", false, [&](Cursor& c, int l) { return read_optional_record(c, l, out.plugin, read_plugin_of); }},
      {"translations", false, [&](Cursor& c, int l) { return read_text_map(c, l, out.translations); }},
      {"computer", false, [&](Cursor& c, int l) { return read_optional_record(c, l, out.computer, read_computer_of); }},
      {"kept", false, [&](Cursor& c, int l) { return read_optional_record(c, l, out.kept, read_kept_of); }},
      {"stop", false, [&](Cursor& c, int) { return read_flag(c, out.stop); }},
  };
  return read_record(cursor, level, fields);
}

Result<void> read_alone_record(Cursor& cursor, int level, Alone& out) {
  const FieldSpec fields[] = {
      {"title", true, [&](Cursor& c, int) { return read_text(c, out.title); }},
      {"body", false, [&](Cursor& c, int) { return read_text(c, out.body); }},
      {"kind", false, [&](Cursor& c, int) { return read_optional_text(c, out.kind); }},
      {"session", false, [&](Cursor& c, int) { return read_optional_text(c, out.session); }},
      {"workspace", false, [&](Cursor& c, int) { return read_optional_text(c, out.workspace); }},
      {"sound", false, [&](Cursor& c, int) { return read_flag(c, out.sound); }},
      {"id", false, [&](Cursor& c, int) { return read_optional_text(c, out.id); }},
  };
  return read_record(cursor, level, fields);
}

Result<void> read_take_back_record(Cursor& cursor, int level, TakeBack& out) {
  const FieldSpec fields[] = {
      {"answered", false, [&](Cursor& c, int l) { return read_text_list(c, l, out.answered); }},
  };
  return read_record(cursor, level, fields);
}

Result<void> read_answer_record(Cursor& cursor, int level, Answer& out) {
  const FieldSpec fields[] = {
      {"attach", true, [&](Cursor& c, int) { return read_flag(c, out.attach); }},
      {"port", false,
       [&](Cursor& c, int) -> Result<void> {
         std::optional<std::int64_t> port;
         if (auto r = read_optional_integer(c, port); !r) return r;
         if (port && (*port < 0 || *port > 65535)) return reject("port out of range");
         if (port) out.port = static_cast<std::uint16_t>(*port);
         else out.port.reset();
         return {};
       }},
      {"why", false, [&](Cursor& c, int) { return read_optional_text(c, out.why); }},
  };
  return read_record(cursor, level, fields);
}

// The whole text is one record with only white space after it.
template <typename T>
std::optional<T> read_whole(std::string_view text, Result<void> (*read)(Cursor&, int, T&)) {
  if (!json::is_valid_utf8(text)) return std::nullopt;
  Cursor cursor(text);
  T record;
  if (!read(cursor, 1, record)) return std::nullopt;
  if (!cursor.finish()) return std::nullopt;
  return record;
}

}  // namespace

std::optional<Answer> read_answer(std::string_view text) { return read_whole<Answer>(text, read_answer_record); }

std::optional<Notice> read_notice(std::string_view text) { return read_whole<Notice>(text, read_notice_record); }

std::optional<Alone> read_alone_notice(std::string_view text) { return read_whole<Alone>(text, read_alone_record); }

std::optional<TakeBack> read_take_back(std::string_view text) {
  return read_whole<TakeBack>(text, read_take_back_record);
}

}  // namespace corvantel::hosts
