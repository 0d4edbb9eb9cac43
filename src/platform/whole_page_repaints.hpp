#pragma once
// Makes every repaint of a window's composited page cover the whole page, so GTK 3's flipped
// drawing of part of a composited webview never shows (see the definition).

typedef struct _GtkWidget GtkWidget;

namespace corvantel::platform {

// Main thread only, once per window, before or after it is realized: from now on any part of
// `window` that must be drawn again and touches `page` (a widget inside it) takes the whole of
// `page` with it, in the same frame. `page` lives as long as `window`.
void repaint_page_whole(GtkWidget* window, GtkWidget* page);

}  // namespace corvantel::platform
