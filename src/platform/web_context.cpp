#include "platform/web_context.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "platform/url.hpp"

namespace corvantel::platform {

WebKitWebContext* shell_web_context() {
  // The default context: one network process and one cookie store for every window.
  return webkit_web_context_get_default();
}

WebKitWebView* new_shell_webview(WebKitUserContentManager* scripts, WebviewRole role) {
  // WebKitGTK 2.50 on GTK 3.24 (measured with WebKitGTK 2.50.6, GTK 3.24.38, Mesa 22.3) shows a
  // composited webview through GDK's GL drawing (gdk_cairo_draw_from_gl), which puts the rows of
  // any repaint of part of a window flipped top to bottom. Once GTK 3 draws clipped GL content
  // right (or the shell moves to GTK 4), tabs take the default policy too and whole_page_repaints
  // goes.
  //
  // A window's page keeps WebKit's default policy, so it composites as in a plain WebKitGTK
  // browser: without it, `backface-visibility: hidden` is ignored, `perspective()` flattens to a
  // slant, `backdrop-filter` is not drawn, and every frame is painted on the CPU. Its window
  // repaints it whole instead (whole_page_repaints), which keeps the flip out of sight at the
  // cost of repainting the page area where a smaller part would have done (browser_panel_bench
  // and startup_bench show no loss from it).
  //
  // A tab is drawn from a cairo backing store (policy NEVER). A composited tab laid past the
  // page's bottom or top edge shows blank rows where its own belong, however whole its window's
  // repaints are; uncomposited, every clip repaints exactly. That costs a tab's page the same
  // three CSS features and its GPU painting.
  WebKitSettings* settings = webkit_settings_new();
  if (role == WebviewRole::Tab)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell_web_context(),
                                            "user-content-manager", scripts, "settings", settings, nullptr));
  g_object_unref(settings);  // the webview holds its own reference
  return view;
}

namespace {

void answer(WebKitURISchemeRequest* request, const SchemeResponse& response) {
  GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
  if (!response.content_type.empty()) webkit_uri_scheme_response_set_content_type(reply, response.content_type.c_str());
  if (!response.headers.empty()) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes ownership
  }
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_scheme(const std::string& scheme, SchemeHandler handler) {
  auto* owned = new SchemeHandler(std::move(handler));
  webkit_web_context_register_uri_scheme(
      shell_web_context(), scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        const auto& serve = *static_cast<SchemeHandler*>(data);
        SchemeRequest req;
        req.uri = webkit_uri_scheme_request_get_uri(request);
        if (auto parts = parse_url(req.uri)) req.host = parts->host;
        const char* path = webkit_uri_scheme_request_get_path(request);
        req.path = path && *path ? path : "/";
        answer(request, serve(req));
      },
      owned, [](gpointer data) { delete static_cast<SchemeHandler*>(data); });
  // The shell's pages are trusted and served over a scheme of our own: mark it secure so the
  // page is a secure context (crypto APIs, no mixed-content downgrades).
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(shell_web_context()),
                                                         scheme.c_str());
}

}  // namespace corvantel::platform
