#pragma once
// Reading a real webview's page from in-process tests.

#include <chrono>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace corvantel::test {

struct ScriptResult {
  bool ok = false;     // the script ran and gave a value
  std::string value;   // its value as text, or the error's message
};

// Evaluates `script` in the page and pumps the main loop until its value arrives (main thread).
// A missing webview, a script error or the time running out give ok = false.
ScriptResult evaluate_script(WebKitWebView* view, const std::string& script,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs `body` as the body of an async function in the page's main frame and pumps the main loop
// until its promise settles (main thread): its value as text, or the rejection's message.
ScriptResult call_async_function(WebKitWebView* view, const std::string& body,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace corvantel::test
