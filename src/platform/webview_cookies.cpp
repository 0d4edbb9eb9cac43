#include "platform/webview_cookies.hpp"

#include <libsoup/soup.h>

#include <memory>

namespace corvantel::platform {
namespace {

WebKitCookieManager* cookie_manager(WebKitWebView* view) {
  return webkit_website_data_manager_get_cookie_manager(webkit_web_view_get_website_data_manager(view));
}

Cookie cookie_record(SoupCookie* cookie) {
  Cookie out;
  out.name = soup_cookie_get_name(cookie);
  out.value = soup_cookie_get_value(cookie);
  if (const char* domain = soup_cookie_get_domain(cookie)) out.domain = domain;
  if (const char* path = soup_cookie_get_path(cookie)) out.path = path;
  if (GDateTime* expires = soup_cookie_get_expires(cookie)) out.expires = g_date_time_to_unix(expires);
  out.secure = soup_cookie_get_secure(cookie);
  out.http_only = soup_cookie_get_http_only(cookie);
  return out;
}

using Finish = GList* (*)(WebKitCookieManager*, GAsyncResult*, GError**);

// Owned by the pending request; freed by its callback.
struct Pending {
  CookiesAnswer done;
  Finish finish;
};

void on_cookies(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  GList* list = pending->finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
  if (error != nullptr) {
    std::string text = error->message;
    g_error_free(error);
    pending->done(fail(text));
    return;
  }
  std::vector<Cookie> cookies;
  for (GList* item = list; item != nullptr; item = item->next) {
    cookies.push_back(cookie_record(static_cast<SoupCookie*>(item->data)));
  }
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  pending->done(std::move(cookies));
}

}  // namespace

void fetch_webview_cookies(WebKitWebView* view, const std::optional<std::string>& url, CookiesAnswer done) {
  WebKitCookieManager* manager = cookie_manager(view);
  if (url) {
    auto* pending = new Pending{std::move(done), webkit_cookie_manager_get_cookies_finish};
    webkit_cookie_manager_get_cookies(manager, url->c_str(), nullptr, on_cookies, pending);
  } else {
    auto* pending = new Pending{std::move(done), webkit_cookie_manager_get_all_cookies_finish};
    webkit_cookie_manager_get_all_cookies(manager, nullptr, on_cookies, pending);
  }
}

void delete_webview_cookie(WebKitWebView* view, const Cookie& cookie) {
  SoupCookie* soup = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.value_or("").c_str(),
                                     cookie.path.c_str(), -1);
  soup_cookie_set_secure(soup, cookie.secure);
  soup_cookie_set_http_only(soup, cookie.http_only);
  // WebKit copies the cookie before the call returns.
  webkit_cookie_manager_delete_cookie(cookie_manager(view), soup, nullptr, nullptr, nullptr);
  soup_cookie_free(soup);
}

}  // namespace corvantel::platform
