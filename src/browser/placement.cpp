#include "browser/placement.hpp"

#include <cmath>

#include "browser/scope_tabs.hpp"

namespace corvantel::browser {

Bounds place_bounds(const Bounds& b) {
  // std::round rounds halves away from zero.
  const double left = std::round(b.x);
  const double top = std::round(b.y);
  return {left, top, std::round(b.x + b.width) - left, std::round(b.y + b.height) - top};
}

namespace {

struct PlacementStart {
  std::optional<ScopeRecord> record;
  std::uint64_t window_hides = 0;
};

// The record and the window's count of hides, read under one lock: a hide for the status page
// either comes before (the bounds are gone) or after (the count has moved on when the show comes
// due).
PlacementStart read_placement_start(Pages& pages, const std::string& window_label, const std::string& prefix) {
  std::lock_guard lock(pages.scopes_lock);
  PlacementStart start;
  if (auto it = pages.scopes.find(prefix); it != pages.scopes.end()) start.record = it->second;
  if (auto it = pages.window_hides.find(window_label); it != pages.window_hides.end()) start.window_hides = it->second;
  return start;
}

bool window_hidden_since(Pages& pages, const std::string& window_label, std::uint64_t hides) {
  std::lock_guard lock(pages.scopes_lock);
  auto it = pages.window_hides.find(window_label);
  return it != pages.window_hides.end() && it->second != hides;
}

}  // namespace

Result<void> apply_scope_placement(const BrowserServices& services, const std::string& window_label,
                                   const std::string& scope) {
  const auto [record, hides] = read_placement_start(*services.pages, window_label, make_scope_prefix(window_label, scope));
  const auto front = find_front_tab(services, window_label, scope);
  const auto tabs = list_scope_tabs(services, window_label, scope);
  const std::optional<Bounds> bounds = record ? record->bounds : std::nullopt;
  const bool shown = bounds && front;
  const bool media = is_media_scope(scope);
  auto& shell = *services.shell;

  for (const auto& tab : tabs) {
    if (shown && tab.tab == front->tab) {
      const Bounds rect = place_bounds(*bounds);
      if (auto r = shell.set_child_position(tab.label, rect.x, rect.y); !r) return r;
      if (auto r = shell.set_child_size(tab.label, rect.width, rect.height); !r) return r;
      // From a command's thread the show is queued; when the window's tabs were hidden for its
      // status page meanwhile, that hide wins and the tab stays out of sight.
      auto still_wanted = [pages = services.pages, window_label, hides] {
        return !window_hidden_since(*pages, window_label, hides);
      };
      if (auto r = shell.show_child(tab.label, still_wanted); !r) return r;
      continue;
    }
    if (auto r = shell.hide_child(tab.label); !r) return r;
    if (media) {
      if (auto r = shell.eval_in_child(tab.label, kMediaPauseScript); !r) return r;
    }
  }
  if (media) note_media_scope_hidden(*services.pages, window_label, scope, bounds.has_value(), services.now());
  return {};
}

void hide_window_tabs(const BrowserServices& services, const std::string& window_label) {
  auto& pages = *services.pages;
  {
    // Cleared first: a placement that starts meanwhile then hides the tabs too, and one that
    // read the bounds before sees the count move and drops its show.
    std::lock_guard lock(pages.scopes_lock);
    for (auto& [prefix, record] : pages.scopes) {
      if (is_window_scope_prefix(window_label, prefix)) record.bounds.reset();
    }
    ++pages.window_hides[window_label];
  }
  for (const auto& label : services.shell->child_webview_labels()) {
    if (is_window_tab_label(window_label, label)) (void)services.shell->hide_child(label);
  }
}

}  // namespace corvantel::browser
