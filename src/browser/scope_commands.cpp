#include "browser/scope_commands.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "base/json_reader.hpp"
#include "base/web_address.hpp"
#include "browser/placement.hpp"
#include "browser/scope_tabs.hpp"
#include "browser/tab_list.hpp"
#include "browser/tab_opener.hpp"
#include "core/dispatcher.hpp"

namespace corvantel::browser {
namespace {

constexpr std::array<const char*, 4> kBoundsFields = {"x", "y", "width", "height"};
constexpr const char* kBoundsKind = "struct Bounds";

std::string invalid_type(const nlohmann::json& found, std::string_view wanted) {
  return "invalid type: " + core::found_description(found) + ", expected " + std::string(wanted);
}

// One member of a bounds object, read from the raw text; always consumes the value.
Result<double> read_f64(json::Cursor& cursor) {
  auto kind = cursor.peek();
  if (!kind) return std::unexpected(kind.error());
  switch (*kind) {
    case json::Kind::Number: {
      auto text = cursor.read_number();
      if (!text) return std::unexpected(text.error());
      double value = 0;
      std::from_chars(text->data(), text->data() + text->size(), value);
      return value;
    }
    case json::Kind::String: {
      auto text = cursor.read_string();
      if (!text) return std::unexpected(text.error());
      return fail(invalid_type(*text, "f64"));
    }
    case json::Kind::Bool: {
      auto value = cursor.read_bool();
      if (!value) return std::unexpected(value.error());
      return fail(invalid_type(*value, "f64"));
    }
    case json::Kind::Null:
      if (auto r = cursor.read_null(); !r) return std::unexpected(r.error());
      return fail(invalid_type(nullptr, "f64"));
    case json::Kind::Array:
      if (auto r = cursor.skip_value(); !r) return std::unexpected(r.error());
      return fail(invalid_type(nlohmann::json::array(), "f64"));
    case json::Kind::Object:
      if (auto r = cursor.skip_value(); !r) return std::unexpected(r.error());
      return fail(invalid_type(nlohmann::json::object(), "f64"));
  }
  return fail("invalid number");
}

// The members of one bounds object in the order written, which a parsed value no longer knows:
// the first problem met decides the reason. The whole value is consumed either way.
Result<void> read_bounds_object(json::Cursor& cursor, std::optional<Result<Bounds>>& out) {
  std::array<std::optional<double>, 4> values;
  std::optional<std::string> problem;
  auto read = cursor.read_object([&](const std::string& key, json::Position) -> Result<void> {
    auto field = std::find(kBoundsFields.begin(), kBoundsFields.end(), key);
    if (problem || field == kBoundsFields.end()) return cursor.skip_value();
    auto& slot = values[static_cast<std::size_t>(field - kBoundsFields.begin())];
    if (slot) {
      problem = "duplicate field `" + key + "`";
      return cursor.skip_value();
    }
    auto number = read_f64(cursor);
    if (number) slot = *number;
    else problem = number.error();
    return {};
  });
  if (!read) return read;
  if (problem) {
    out = fail(*problem);
    return {};
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!values[i]) {
      out = fail(std::string("missing field `") + kBoundsFields[i] + "`");
      return {};
    }
  }
  out = Bounds{*values[0], *values[1], *values[2], *values[3]};
  return {};
}

// The last "bounds" member of the call's object, as the parsed payload keeps the last one too.
std::optional<Result<Bounds>> bounds_object_from_text(std::string_view body) {
  json::Cursor cursor(body);
  std::optional<Result<Bounds>> last;
  auto read = cursor.read_object([&](const std::string& key, json::Position) -> Result<void> {
    if (key != "bounds") return cursor.skip_value();
    auto kind = cursor.peek();
    if (!kind) return std::unexpected(kind.error());
    if (*kind != json::Kind::Object) {
      last.reset();
      return cursor.skip_value();
    }
    return read_bounds_object(cursor, last);
  });
  if (!read) return std::nullopt;
  return last;
}

Result<Bounds> bounds_from_array(const nlohmann::json& array) {
  std::array<double, 4> values{};
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i == array.size()) {
      return fail("invalid length " + std::to_string(array.size()) + ", expected " + kBoundsKind + " with 4 elements");
    }
    if (!array[i].is_number()) return fail(invalid_type(array[i], "f64"));
    values[i] = array[i].get<double>();
  }
  if (array.size() > values.size()) {
    return fail("invalid length " + std::to_string(array.size()) + ", expected fewer elements in array");
  }
  return Bounds{values[0], values[1], values[2], values[3]};
}

}  // namespace

Result<Bounds> read_bounds(const core::Invocation& inv) {
  auto value = core::read_required_arg(inv, "bounds");
  if (!value) return std::unexpected(value.error());
  const nlohmann::json& bounds = **value;
  Result<Bounds> read = fail(invalid_type(bounds, kBoundsKind));
  if (bounds.is_array()) {
    read = bounds_from_array(bounds);
  } else if (bounds.is_object()) {
    auto from_text = bounds_object_from_text(inv.body.empty() ? inv.payload->dump() : inv.body);
    if (!from_text) from_text = bounds_object_from_text(inv.payload->dump());
    read = from_text ? *from_text : fail(invalid_type(bounds, kBoundsKind));
  }
  if (!read) return fail(core::invalid_args("bounds", inv.name, read.error()));
  return read;
}

Result<std::string> parse_web_address(const std::string& text) {
  auto parsed = parse_web_address_text(text);
  if (!parsed) return std::unexpected(parsed.error());
  if (parsed->scheme != "http" && parsed->scheme != "https") return fail(text + " is no web address");
  return parsed->text();
}

void answer_browser_command(platform::IpcReply& reply, const Result<void>& outcome) {
  if (outcome) reply.resolve(nullptr);
  else reply.reject(outcome.error());
}

Result<void> show_scope_page(const BrowserServices& services, const std::string& window_label,
                             const std::string& scope, const std::string& url, const Bounds& bounds, double at) {
  auto address = parse_web_address(url);
  if (!address) return std::unexpected(address.error());
  close_idle_media_scopes(services, ExceptedScope{window_label, scope});
  change_scope_record(*services.pages, make_scope_prefix(window_label, scope),
                      [&](ScopeRecord& record) { record.bounds = bounds; });

  if (auto front = find_front_tab(services, window_label, scope)) {
    if (take_show_stamp(*services.pages, front->label, at)) {
      // The page hears the list it is about to change before the tab moves on.
      announce_scope_tabs(services, window_label, scope);
      if (auto moved = services.shell->navigate_child(front->label, *address); !moved) return moved;
    }
    return apply_scope_placement(services, window_label, scope);
  }

  auto opened = open_scope_tab(services, window_label, scope, *address);
  if (!opened) return std::unexpected(opened.error());
  (void)take_show_stamp(*services.pages, opened->label, at);
  return {};
}

Result<void> place_scope(const BrowserServices& services, const std::string& window_label, const std::string& scope,
                         const Bounds& bounds) {
  close_idle_media_scopes(services, ExceptedScope{window_label, scope});
  const std::string prefix = make_scope_prefix(window_label, scope);
  if (!read_scope_record(*services.pages, prefix) && list_scope_tabs(services, window_label, scope).empty()) return {};
  change_scope_record(*services.pages, prefix, [&](ScopeRecord& record) { record.bounds = bounds; });
  return apply_scope_placement(services, window_label, scope);
}

Result<void> hide_scope(const BrowserServices& services, const std::string& window_label, const std::string& scope) {
  close_idle_media_scopes(services, std::nullopt);
  const std::string prefix = make_scope_prefix(window_label, scope);
  {
    std::lock_guard lock(services.pages->scopes_lock);
    if (auto it = services.pages->scopes.find(prefix); it != services.pages->scopes.end()) it->second.bounds.reset();
  }
  // A hidden media scope is noted like one that placement hides, so that the idle sweep finds it.
  if (is_media_scope(scope)) note_media_scope_hidden(*services.pages, window_label, scope, false, services.now());
  for (const auto& tab : list_scope_tabs(services, window_label, scope)) {
    if (auto hidden = services.shell->hide_child(tab.label); !hidden) return hidden;
  }
  return {};
}

Result<void> close_scope(const BrowserServices& services, const std::string& window_label, const std::string& scope) {
  announce_scope_tabs(services, window_label, scope);
  const std::string prefix = make_scope_prefix(window_label, scope);
  forget_scope_record(*services.pages, prefix);
  {
    std::lock_guard lock(services.pages->hidden_lock);
    services.pages->hidden.erase(prefix);
  }
  for (const auto& tab : list_scope_tabs(services, window_label, scope)) {
    if (auto closed = close_tab_page(services, tab.label); !closed) return closed;
  }
  announce_scope_tabs(services, window_label, scope);
  return {};
}

Result<void> close_all_scopes(const BrowserServices& services, const std::string& window_label) {
  for (const auto& label : services.shell->child_webview_labels()) {
    if (!is_window_tab_label(window_label, label)) continue;
    if (auto closed = close_tab_page(services, label); !closed) return closed;
  }
  auto& pages = *services.pages;
  {
    std::lock_guard lock(pages.scopes_lock);
    std::erase_if(pages.scopes, [&](const auto& entry) { return is_window_scope_prefix(window_label, entry.first); });
  }
  {
    std::lock_guard lock(pages.hidden_lock);
    std::erase_if(pages.hidden, [&](const auto& entry) { return is_window_scope_prefix(window_label, entry.first); });
  }
  return {};
}

}  // namespace corvantel::browser
