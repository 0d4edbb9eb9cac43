#include "platform/ipc_bridge.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "base/fatal.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/gtk_window_shell.hpp"
#include "platform/ipc_request.hpp"
#include "platform/main_thread.hpp"
#include "platform/url.hpp"
#include "platform/web_context.hpp"

namespace corvantel::platform {
namespace {

constexpr guint kStatusOk = 200;
constexpr guint kStatusError = 400;

constexpr const char* kNoWindow = "no window for this page";

struct Bridge {
  GtkWindowShell* shell;
  IpcBridgeConfig config;
};

std::string not_found(const std::string& name) { return "Command " + name + " not found"; }

std::optional<std::string> header(SoupMessageHeaders* headers, const char* name) {
  if (!headers) return std::nullopt;
  const char* value = soup_message_headers_get_one(headers, name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// Reads the whole request body (an in-memory stream in WebKitGTK 2.50), up to kMaxIpcBodyBytes;
// the error is the reason the page is told.
Result<std::string> read_body(WebKitURISchemeRequest* request) {
  GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return std::string();
  std::string body;
  char chunk[16384];
  for (;;) {
    gsize got = 0;
    if (!g_input_stream_read_all(stream.get(), chunk, sizeof chunk, &got, nullptr, nullptr)) {
      return fail(kIpcBodyUnreadable);
    }
    body.append(chunk, got);
    if (body.size() > kMaxIpcBodyBytes) return fail(kIpcBodyTooLarge);
    if (got < sizeof chunk) return body;
  }
}

// Main thread: sends the answer. `allow_origin` is the calling webview's own origin, so only
// that page can read it.
void finish(WebKitURISchemeRequest* request, bool ok, const std::string& json, const std::string& allow_origin) {
  GBytes* bytes = g_bytes_new(json.data(), json.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(json.size()));
  webkit_uri_scheme_response_set_status(reply, ok ? kStatusOk : kStatusError, nullptr);
  webkit_uri_scheme_response_set_content_type(reply, "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!allow_origin.empty()) soup_message_headers_append(headers, "Access-Control-Allow-Origin", allow_origin.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The reply owns a reference to the request and finishes it on the main thread, from wherever
// it is answered or dropped. Finishing twice would corrupt the body; IpcReply's single-shot sink
// rules that out.
IpcReply make_reply(WebKitURISchemeRequest* request, std::string allow_origin) {
  auto owned = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(GObjectPtr<WebKitURISchemeRequest>::ref(request));
  return IpcReply([owned, allow_origin = std::move(allow_origin)](bool ok, std::string json) mutable {
    auto send = [owned, ok, json = std::move(json), allow_origin] { finish(owned->get(), ok, json, allow_origin); };
    if (is_main_thread()) send();
    else run_on_main(std::move(send));
  });
}

void handle(Bridge& bridge, WebKitURISchemeRequest* request) {
  IpcRequestFacts facts;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  facts.method = method ? method : "";
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  facts.content_type = header(headers, "Content-Type");
  facts.origin = header(headers, "Origin");
  // The caller is the webview WebKit names (for an iframe, its top-level view), never anything
  // the page sent.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (view) facts.webview_label = bridge.shell->label_of_webview(view);
  if (facts.webview_label) facts.webview_url = bridge.shell->webview_url(*facts.webview_label);

  std::string own_origin;
  if (facts.webview_url) own_origin = serialized_origin(*facts.webview_url).value_or("");
  IpcReply reply = make_reply(request, own_origin);

  if (auto admitted = admit_ipc_request(facts); !admitted) {
    reply.reject(admitted.error());
    return;
  }
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto name = ipc_command_name(uri ? uri : "");
  if (!name) {
    reply.reject(not_found(""));
    return;
  }

  IpcCall call;
  call.command = *name;
  call.webview_label = *facts.webview_label;
  call.window_label = *facts.webview_label;
  call.webview_url = facts.webview_url;
  auto body = read_body(request);
  Result<std::optional<nlohmann::json>> payload = std::optional<nlohmann::json>();
  if (body) {
    payload = read_ipc_payload(*body, call.command);
    call.body = std::move(*body);
  } else {
    payload = fail(ipc_body_error(call.command, body.error()));
  }

  if (auto allowed = bridge.config.permission_check(call.command, *call.webview_url, call.window_label,
                                                    call.webview_label);
      !allowed) {
    reply.reject(allowed.error());
    return;
  }
  if (!payload) {
    reply.reject(payload.error());
    return;
  }
  call.payload = std::move(*payload);
  if (call.command.starts_with(kWindowCommandPrefix)) {
    if (!run_window_command(*bridge.shell, call, reply) && !reply.answered()) reply.reject(not_found(call.command));
    return;
  }
  bool handled = bridge.config.command_handler && bridge.config.command_handler(call, reply);
  if (!handled && !reply.answered()) reply.reject(not_found(call.command));
}

// The window a window command works on: its optional "label" argument, else the caller's.
std::string target_label(const IpcCall& call) {
  if (call.payload && call.payload->is_object()) {
    auto it = call.payload->find("label");
    if (it != call.payload->end() && it->is_string() && !it->get<std::string>().empty()) return it->get<std::string>();
  }
  return call.window_label;
}

void start_dragging(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  int x = 0;
  int y = 0;
  if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

void internal_toggle_maximize(GtkWindow* window) {
  if (!gtk_window_get_resizable(window)) return;
  if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
  else gtk_window_maximize(window);
}

}  // namespace

bool run_window_command(GtkWindowShell& shell, const IpcCall& call, IpcReply& reply) {
  std::string_view name(call.command);
  if (!name.starts_with(kWindowCommandPrefix)) return false;
  name.remove_prefix(std::string_view(kWindowCommandPrefix).size());
  if (name != "start_dragging" && name != "internal_toggle_maximize" && name != "hide") return false;
  GtkWidget* widget = shell.window_widget(target_label(call));
  if (!widget) {
    reply.reject(kNoWindow);
    return true;
  }
  GtkWindow* window = GTK_WINDOW(widget);
  if (name == "start_dragging") start_dragging(window);
  else if (name == "internal_toggle_maximize") internal_toggle_maximize(window);
  else gtk_widget_hide(widget);
  reply.resolve(nullptr);
  return true;
}

void install_ipc_bridge(GtkWindowShell& shell, IpcBridgeConfig config) {
  if (!config.permission_check) fatal("the IPC bridge needs a permission check");
  auto* bridge = new Bridge{&shell, std::move(config)};
  webkit_web_context_register_uri_scheme(
      shell_web_context(), kIpcScheme,
      [](WebKitURISchemeRequest* request, gpointer data) { handle(*static_cast<Bridge*>(data), request); }, bridge,
      [](gpointer data) { delete static_cast<Bridge*>(data); });
  // CORS-enabled so a page's fetch reaches the handler at all; never "local", which makes WebKit
  // refuse the fetch from http pages.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(
      webkit_web_context_get_security_manager(shell_web_context()), kIpcScheme);
}

}  // namespace corvantel::platform
