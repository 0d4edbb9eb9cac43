// IPC round trip of a no-op page command through the whole road (bridge admission, permission
// check, gate, dispatcher, caller check, JSON answer), side by side with the raw WebKit script
// message round trip measured in the same run, on the same page.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>
#include <cstdio>
#include <set>
#include <string>

#include "core/dispatcher.hpp"
#include "platform/gtk_window_shell.hpp"
#include "platform/ipc_bridge.hpp"
#include "platform/main_thread.hpp"
#include "platform/page_api.hpp"
#include "platform/web_context.hpp"
#include "support/display.hpp"
#include "support/webview.hpp"

using namespace corvantel;

namespace {

constexpr int kWarmUpCalls = 200;
constexpr int kMeasuredCalls = 3000;
constexpr auto kTimeout = std::chrono::seconds(120);

bool pump_until(const std::function<bool()>& done) {
  return test::pump_until(done, std::chrono::duration_cast<std::chrono::milliseconds>(kTimeout));
}

std::string run_async(WebKitWebView* view, const std::string& body) {
  const auto result = test::call_async_function(view, body, std::chrono::duration_cast<std::chrono::milliseconds>(kTimeout));
  return result.ok ? result.value : "error: " + result.value;
}

struct Figures {
  double median = 0;
  double p99 = 0;
};

std::optional<Figures> measure(WebKitWebView* view, const std::string& body) {
  std::vector<double> times;
  for (int i = 0; i < kWarmUpCalls + kMeasuredCalls; ++i) {
    auto start = std::chrono::steady_clock::now();
    std::string answer = run_async(view, body);
    auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (answer != "null") {
      std::fprintf(stderr, "unexpected answer: %s\n", answer.c_str());
      return std::nullopt;
    }
    if (i >= kWarmUpCalls) times.push_back(took);
  }
  std::sort(times.begin(), times.end());
  return Figures{times[times.size() / 2], times[times.size() * 99 / 100]};
}

}  // namespace

int main() {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  platform::bind_main_thread();
  platform::register_scheme(platform::kShellScheme, [](const platform::SchemeRequest&) -> platform::SchemeResponse {
    return {200, "text/html", "<!doctype html><title>bench</title>", {}};
  });

  static platform::GtkWindowShell shell;
  static core::CommandServices services;
  services.webview_url = [](const std::string& label) { return shell.webview_url(label); };
  services.hosts_registered = [] { return true; };
  services.is_host_origin = [](const std::string&) { return false; };
  services.take_first_run = [] { return false; };
  platform::install_ipc_bridge(
      shell, {[](const std::string& key, const std::string&, const std::string&, const std::string&) -> Result<void> {
                // A permission check of the same shape as the real one: a lookup by page key.
                static const std::set<std::string> granted(core::command_names().begin(), core::command_names().end());
                if (!granted.contains(key)) return fail("Command " + key + " not allowed by ACL");
                return {};
              },
              [](platform::IpcCall& call, platform::IpcReply& reply) {
                core::Invocation inv{call.command, call.payload, call.webview_label, call.window_label,
                                     std::move(reply)};
                bool handled = core::invoke_gate(inv, services);
                if (!handled) reply = std::move(inv.reply);
                return handled;
              }});

  platform::WindowSpec spec;
  spec.label = "main";
  spec.title = "bench";
  spec.init_scripts = {platform::page_api_script()};
  bool loaded = false;
  spec.on_load = [&](const std::string&, platform::LoadEvent e, const std::string&) {
    loaded = loaded || e == platform::LoadEvent::Finished;
  };
  shell.create_window(spec);
  WebKitWebView* view = shell.webview_widget("main");
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "raw", nullptr);
  g_signal_connect(manager, "script-message-with-reply-received",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer) -> gboolean {
                     JSCValue* answer = jsc_value_new_null(jsc_value_get_context(value));
                     webkit_script_message_reply_return_value(reply, answer);
                     g_object_unref(answer);
                     return TRUE;
                   }),
                   nullptr);
  shell.navigate("main", platform::kStatusPageUrl);
  if (!pump_until([&] { return loaded; })) return 1;

  auto harness = measure(view, "return null;");
  auto ipc = measure(view, "return await window.corvantelShell.invoke('first_run_window', {});");
  auto raw = measure(view, "return await window.webkit.messageHandlers.raw.postMessage(null);");
  if (!harness || !ipc || !raw) return 1;
  std::printf("Page call round trip, %d sequential calls each (ms)   median     p99\n", kMeasuredCalls);
  std::printf("  harness only (an empty async function)            %7.3f %7.3f\n", harness->median, harness->p99);
  std::printf("  raw WebKit script message with reply (floor)      %7.3f %7.3f\n", raw->median, raw->p99);
  std::printf("  first_run_window through the whole road           %7.3f %7.3f\n", ipc->median, ipc->p99);
  std::printf("  ratio road / floor                                %7.2f %7.2f\n", ipc->median / raw->median,
              ipc->p99 / raw->p99);
  auto net = [&](double a, double h) { return a - h; };
  std::printf("  harness taken off: road %.3f ms, floor %.3f ms median, ratio %.2f\n", net(ipc->median, harness->median),
              net(raw->median, harness->median),
              net(raw->median, harness->median) > 0 ? net(ipc->median, harness->median) / net(raw->median, harness->median)
                                                     : 0.0);
  return 0;
}
