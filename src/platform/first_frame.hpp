#pragma once
// Start-up measurement: with CORVANTEL_REPORT_FIRST_FRAME set in the environment, the first
// frame a window paints after its page has finished loading is reported once on stderr as
// "corvantel: first-frame <CLOCK_MONOTONIC nanoseconds>". The benchmark compares that moment with
// the moment it started the program. Without the variable nothing is connected.

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace corvantel::platform {

// Main thread; call once per window right after creating it.
void report_first_frame_when_asked(GtkWidget* window, WebKitWebView* view);

}  // namespace corvantel::platform
