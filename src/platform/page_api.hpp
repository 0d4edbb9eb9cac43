#pragma once
// Scripts the shell injects at document start into the top frame of its own windows (never into
// "browser-…" tabs): the page API object and the drag regions.

#include <string>

namespace corvantel::platform {

// Elements carrying this attribute move the window: "true" or "" (the element itself only),
// "deep" (its descendants too), "false" (not this subtree).
inline constexpr const char* kDragRegionAttribute = "data-corvantel-drag-region";

// Defines `window.corvantelShell.invoke(command, args)`: a Promise that resolves to the JSON
// answer or rejects with the plain error text.
std::string page_api_script();

// Presses in drag regions call "plugin:window|start_dragging" (first press) and
// "plugin:window|internal_toggle_maximize" (second press of a double click).
std::string drag_region_script();

}  // namespace corvantel::platform
