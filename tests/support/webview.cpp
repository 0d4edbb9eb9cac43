#include "support/webview.hpp"

#include <webkit2/webkit2.h>

#include <memory>

#include "support/display.hpp"

namespace corvantel::test {

namespace {

// Shared with the callback, which may still arrive after a time-out.
struct PendingScript {
  bool done = false;
  ScriptResult result;
};

using ScriptFinish = JSCValue* (*)(WebKitWebView*, GAsyncResult*, GError**);

template <ScriptFinish finish>
void settle(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<PendingScript>> holder(static_cast<std::shared_ptr<PendingScript>*>(data));
  auto& pending = **holder;
  GError* error = nullptr;
  if (JSCValue* value = finish(WEBKIT_WEB_VIEW(source), result, &error)) {
    char* text = jsc_value_to_string(value);
    pending.result = {true, text ? text : ""};
    g_free(text);
    g_object_unref(value);
  } else {
    pending.result = {false, error ? error->message : "script failed"};
    g_clear_error(&error);
  }
  pending.done = true;
}

ScriptResult wait_for(const std::shared_ptr<PendingScript>& pending, std::chrono::milliseconds timeout) {
  if (!pump_until([&] { return pending->done; }, timeout)) return {false, "no answer in time"};
  return pending->result;
}

}  // namespace

ScriptResult evaluate_script(WebKitWebView* view, const std::string& script, std::chrono::milliseconds timeout) {
  if (view == nullptr) return {false, "no webview"};
  auto pending = std::make_shared<PendingScript>();
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      settle<webkit_web_view_evaluate_javascript_finish>,
                                      new std::shared_ptr<PendingScript>(pending));
  return wait_for(pending, timeout);
}

ScriptResult call_async_function(WebKitWebView* view, const std::string& body, std::chrono::milliseconds timeout) {
  if (view == nullptr) return {false, "no webview"};
  auto pending = std::make_shared<PendingScript>();
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                 settle<webkit_web_view_call_async_javascript_function_finish>,
                                                 new std::shared_ptr<PendingScript>(pending));
  return wait_for(pending, timeout);
}

}  // namespace corvantel::test
