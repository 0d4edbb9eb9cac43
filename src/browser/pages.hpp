#pragma once
// The browser panel's bookkeeping and its label scheme.
//
// Tabs are child webviews whose labels carry the window, a hash of the scope and the tab number;
// nothing keeps a list of them. `Pages` keeps only what a label cannot carry: each scope's
// placement and front tab, each tab's last show stamp, and since when a media scope is hidden.
// Each map has a lock of its own, held for one read or one update and never across a call to the
// window shell.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantel::browser {

using MonotonicTime = std::chrono::steady_clock::time_point;

// Where the app page wants a scope shown: logical pixels of the calling window.
struct Bounds {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Bounds&) const = default;
};

struct ScopeRecord {
  std::optional<Bounds> bounds;  // none: the scope is hidden
  std::uint32_t front = 0;  // the tab chosen to be shown; 0 when none was chosen
  bool operator==(const ScopeRecord&) const = default;
};

struct HiddenScope {
  std::string window;
  std::string scope;
  MonotonicTime since;
};

struct Pages {
  std::mutex stamps_lock;
  std::map<std::string, double> stamps;  // tab label -> last show stamp
  std::mutex scopes_lock;
  std::map<std::string, ScopeRecord> scopes;  // scope prefix -> record
  // Under `scopes_lock` too: how many times each window's tabs were put out of sight for its
  // status page (`hide_window_tabs`), so a placement that read bounds before that can tell.
  std::map<std::string, std::uint64_t> window_hides;
  std::mutex hidden_lock;
  std::map<std::string, HiddenScope> hidden;  // scope prefix -> when a media scope went out of sight
  // Threads opening tabs that tab pages asked for in a new window, running now, by window.
  std::mutex openers_lock;
  std::map<std::string, unsigned> new_window_openers;
};

inline constexpr std::uint32_t kMaxTabsPerScope = 12;

// A scope beginning with exactly these six bytes is a media feed.
bool is_media_scope(std::string_view scope);

// "browser-" + window + "-" + 16 lowercase hex digits of the scope's SipHash-1-3 + "-".
std::string make_scope_prefix(std::string_view window_label, std::string_view scope);
// The tab label of a scope's tab number n.
std::string tab_label(std::string_view prefix, std::uint32_t tab);

// The tab number when `label` is `prefix` followed by a decimal unsigned 32-bit number (an
// optional "+", leading zeros allowed); none otherwise.
std::optional<std::uint32_t> parse_tab_label(std::string_view prefix, std::string_view label);

// Whether a label or a scope prefix has exactly the form of the window's tabs: "browser-",
// the window label, "-", 16 lowercase hex digits, "-" (and a tab number for a label). A window
// whose label merely starts alike ("main-2" beside "main") is not matched.
bool is_window_tab_label(std::string_view window_label, std::string_view label);
bool is_window_scope_prefix(std::string_view window_label, std::string_view prefix);

std::optional<ScopeRecord> read_scope_record(Pages& pages, const std::string& prefix);
void forget_scope_record(Pages& pages, const std::string& prefix);
// Under the scopes lock: the scope's record, created as {no bounds, front 0} when missing.
template <typename Change>
void change_scope_record(Pages& pages, const std::string& prefix, Change change) {
  std::lock_guard lock(pages.scopes_lock);
  change(pages.scopes[prefix]);
}

// Stores a non-zero stamp for the tab; true when it differs from the one stored before (NaN
// always differs) or none was stored. A zero stamp stores nothing and answers false.
bool take_show_stamp(Pages& pages, const std::string& label, double stamp);
void forget_show_stamp(Pages& pages, const std::string& label);

// A place for one more opener thread of the window, when it has fewer than `limit` running;
// every slot taken is given back once, when its thread ends or could not start.
bool take_opener_slot(Pages& pages, const std::string& window_label, unsigned limit);
void give_back_opener_slot(Pages& pages, const std::string& window_label);
unsigned running_openers(Pages& pages, const std::string& window_label);

// For media scopes: shown removes the scope's entry; hidden adds one unless there is one already
// (which keeps its earlier instant).
void note_media_scope_hidden(Pages& pages, const std::string& window_label, const std::string& scope, bool shown,
                             MonotonicTime now);
// Removes and returns the entries hidden for longer than `idle` at `now`, in key order.
std::vector<HiddenScope> take_idle_media_scopes(Pages& pages, MonotonicTime now, std::chrono::nanoseconds idle);

}  // namespace corvantel::browser
