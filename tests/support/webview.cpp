#include "support/webview.hpp"

#include <webkit2/webkit2.h>

#include <memory>

#include "support/display.hpp"

namespace corvantel::test {

ScriptResult evaluate_script(WebKitWebView* view, const std::string& script, std::chrono::milliseconds timeout) {
  if (view == nullptr) return {false, "no webview"};
  // Shared with the callback, which may still arrive after a time-out.
  struct Out {
    bool done = false;
    ScriptResult result;
  };
  auto out = std::make_shared<Out>();
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Out>> holder(static_cast<std::shared_ptr<Out>*>(data));
        auto& o = **holder;
        GError* error = nullptr;
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
          char* text = jsc_value_to_string(value);
          o.result = {true, text ? text : ""};
          g_free(text);
          g_object_unref(value);
        } else {
          o.result = {false, error ? error->message : "script failed"};
          g_clear_error(&error);
        }
        o.done = true;
      },
      new std::shared_ptr<Out>(out));
  if (!pump_until([&] { return out->done; }, timeout)) return {false, "no answer in time"};
  return out->result;
}

}  // namespace corvantel::test
