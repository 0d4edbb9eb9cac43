#include "browser/pages.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/siphash.hpp"

namespace corvantel::browser {
namespace {

constexpr std::string_view kLabelStart = "browser-";
constexpr std::string_view kMediaPrefix = "media:";
constexpr std::size_t kHashDigits = 16;

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// What follows "browser-<window>-" in a prefix: 16 lowercase hex digits and "-".
bool is_hash_part(std::string_view text) {
  return text.size() == kHashDigits + 1 && text.back() == '-' &&
         std::all_of(text.begin(), text.end() - 1, is_lower_hex);
}

}  // namespace

bool is_media_scope(std::string_view scope) { return scope.starts_with(kMediaPrefix); }

std::string make_scope_prefix(std::string_view window_label, std::string_view scope) {
  // The scope's bytes and one 0xFF byte, so that no scope is a prefix of another's message.
  std::string message(scope);
  message.push_back(static_cast<char>(0xFF));
  char digits[kHashDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(siphash13(0, 0, message)));
  std::string prefix(kLabelStart);
  prefix += window_label;
  prefix += '-';
  prefix += digits;
  prefix += '-';
  return prefix;
}

std::string tab_label(std::string_view prefix, std::uint32_t tab) { return std::string(prefix) + std::to_string(tab); }

std::optional<std::uint32_t> parse_tab_label(std::string_view prefix, std::string_view label) {
  if (!label.starts_with(prefix)) return std::nullopt;
  std::string_view rest = label.substr(prefix.size());
  if (rest.starts_with('+')) rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool is_window_scope_prefix(std::string_view window_label, std::string_view prefix) {
  std::string start = std::string(kLabelStart) + std::string(window_label) + "-";
  return prefix.starts_with(start) && is_hash_part(prefix.substr(start.size()));
}

bool is_window_tab_label(std::string_view window_label, std::string_view label) {
  const std::size_t prefix_length = kLabelStart.size() + window_label.size() + 1 + kHashDigits + 1;
  if (label.size() <= prefix_length) return false;
  std::string_view prefix = label.substr(0, prefix_length);
  return is_window_scope_prefix(window_label, prefix) && parse_tab_label(prefix, label).has_value();
}

std::optional<ScopeRecord> read_scope_record(Pages& pages, const std::string& prefix) {
  std::lock_guard lock(pages.scopes_lock);
  auto it = pages.scopes.find(prefix);
  if (it == pages.scopes.end()) return std::nullopt;
  return it->second;
}

void forget_scope_record(Pages& pages, const std::string& prefix) {
  std::lock_guard lock(pages.scopes_lock);
  pages.scopes.erase(prefix);
}

bool take_show_stamp(Pages& pages, const std::string& label, double stamp) {
  if (stamp == 0) return false;
  std::lock_guard lock(pages.stamps_lock);
  auto [it, inserted] = pages.stamps.try_emplace(label, stamp);
  if (inserted) return true;
  // NaN compares unequal to everything, itself included, so a NaN stamp is always new.
  const bool changed = it->second != stamp;
  it->second = stamp;
  return changed;
}

void forget_show_stamp(Pages& pages, const std::string& label) {
  std::lock_guard lock(pages.stamps_lock);
  pages.stamps.erase(label);
}

bool take_opener_slot(Pages& pages, const std::string& window_label, unsigned limit) {
  std::lock_guard lock(pages.openers_lock);
  unsigned& running = pages.new_window_openers[window_label];
  if (running >= limit) return false;
  ++running;
  return true;
}

void give_back_opener_slot(Pages& pages, const std::string& window_label) {
  std::lock_guard lock(pages.openers_lock);
  auto it = pages.new_window_openers.find(window_label);
  if (it == pages.new_window_openers.end()) return;
  if (it->second <= 1) pages.new_window_openers.erase(it);
  else --it->second;
}

unsigned running_openers(Pages& pages, const std::string& window_label) {
  std::lock_guard lock(pages.openers_lock);
  auto it = pages.new_window_openers.find(window_label);
  return it == pages.new_window_openers.end() ? 0 : it->second;
}

void note_media_scope_hidden(Pages& pages, const std::string& window_label, const std::string& scope, bool shown,
                             MonotonicTime now) {
  const std::string prefix = make_scope_prefix(window_label, scope);
  std::lock_guard lock(pages.hidden_lock);
  if (shown) pages.hidden.erase(prefix);
  else pages.hidden.try_emplace(prefix, HiddenScope{window_label, scope, now});
}

std::vector<HiddenScope> take_idle_media_scopes(Pages& pages, MonotonicTime now, std::chrono::nanoseconds idle) {
  std::vector<HiddenScope> idle_scopes;
  std::lock_guard lock(pages.hidden_lock);
  for (auto it = pages.hidden.begin(); it != pages.hidden.end();) {
    // A `since` later than now counts as no time at all.
    const auto hidden_for = now > it->second.since ? now - it->second.since : std::chrono::nanoseconds(0);
    if (hidden_for > idle) {
      idle_scopes.push_back(std::move(it->second));
      it = pages.hidden.erase(it);
    } else {
      ++it;
    }
  }
  return idle_scopes;
}

}  // namespace corvantel::browser
