#pragma once
// Bringing a scope's webviews in line with its record: the front tab exactly over the bounds the
// page gave, every other tab hidden (and, in a media scope, paused).

#include <string>

#include "base/result.hpp"
#include "browser/browser_services.hpp"

namespace corvantel::browser {

inline constexpr const char* kMediaPauseScript = "document.querySelectorAll('video,audio').forEach(m=>m.pause())";

// Whole logical pixels: the edges are rounded (halves away from zero), so neighbouring
// rectangles share their edges, and the size is the difference of the rounded edges.
Bounds place_bounds(const Bounds& bounds);

// Tabs in ascending order: the front one (when the record has bounds) gets its position, then its
// size, then is shown; every other one is hidden. The first failure ends the run with the window
// shell's error text.
Result<void> apply_scope_placement(const BrowserServices& services, const std::string& window_label,
                                   const std::string& scope);

// When a window shows the shell's status page instead of its app page: every scope of the window
// loses its bounds and every tab of the window is hidden, so no site is drawn over the shell's
// own page. The tabs stay open, with their front tabs, and are drawn again only when the app page
// places their scopes again: a placement that read its bounds before this call and whose show is
// still on its way to the main thread drops that show.
void hide_window_tabs(const BrowserServices& services, const std::string& window_label);

}  // namespace corvantel::browser
