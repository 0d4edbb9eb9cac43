#include "platform/http_client.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/gobject_ptr.hpp"

namespace corvantel::platform {
namespace {

constexpr std::size_t kReadChunkBytes = 64 * 1024;
const auto kUriFlags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);
constexpr std::size_t kShownAddressLength = 120;

std::string shown(std::string_view url) {
  if (url.size() <= kShownAddressLength) return std::string(url);
  return std::string(url.substr(0, kShownAddressLength)) + "\u2026";
}

std::string take_message(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

bool is_loopback_host(const char* host) {
  if (host == nullptr) return false;
  if (g_ascii_strcasecmp(host, "localhost") == 0) return true;
  GObjectPtr<GInetAddress> address(g_inet_address_new_from_string(host));
  return address && g_inet_address_get_is_loopback(address.get());
}

// The thread-default main context of one request, pushed for its whole life, so the session's
// sources never land on the GTK main loop.
class OwnContext {
 public:
  OwnContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~OwnContext() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  OwnContext(const OwnContext&) = delete;
  OwnContext& operator=(const OwnContext&) = delete;

 private:
  GMainContext* context_;
};

// Cancels the request when the overall limit passes. Ended (and joined) when the request ends.
class Deadline {
 public:
  Deadline(GCancellable* cancellable, std::chrono::seconds limit)
      : thread_([this, cancellable, limit] {
          std::unique_lock lock(mutex_);
          if (!wake_.wait_for(lock, limit, [this] { return done_; })) {
            expired_ = true;
            g_cancellable_cancel(cancellable);
          }
        }) {}
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  bool expired() const { return expired_; }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::atomic<bool> expired_{false};
  std::thread thread_;
};

std::optional<std::string> resolve_location(const std::string& base, const char* location) {
  if (location == nullptr) return std::nullopt;
  GUri* base_uri = g_uri_parse(base.c_str(), kUriFlags, nullptr);
  if (base_uri == nullptr) return std::nullopt;
  GUri* target = g_uri_parse_relative(base_uri, location, kUriFlags, nullptr);
  g_uri_unref(base_uri);
  if (target == nullptr) return std::nullopt;
  char* text = g_uri_to_string(target);
  g_uri_unref(target);
  std::string out = text;
  g_free(text);
  return out;
}

class Transfer {
 public:
  explicit Transfer(const HttpRequest& request) : request_(request) {}

  Result<HttpResponse> run() {
    OwnContext context;
    GObjectPtr<SoupSession> session(soup_session_new_with_options(
        "timeout", static_cast<guint>(request_.limits.io_timeout.count()), "idle-timeout",
        static_cast<guint>(request_.limits.io_timeout.count()), nullptr));
    // Bytes as the server sent them: the announced length then counts the same bytes as the
    // chunks, and what is verified is exactly what was signed.
    soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);
    GObjectPtr<GCancellable> cancellable(g_cancellable_new());
    Deadline deadline(cancellable.get(), request_.limits.overall);

    std::string url = request_.url;
    for (int redirects = 0;; ++redirects) {
      if (auto allowed = check_request_address(url, request_.allow_loopback_http); !allowed) return fail(allowed.error());
      GObjectPtr<SoupMessage> message(soup_message_new("GET", url.c_str()));
      if (!message) return fail("Not a valid address: " + shown(url));
      soup_message_set_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
      SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
      for (const auto& [name, value] : request_.headers) soup_message_headers_replace(headers, name.c_str(), value.c_str());

      GError* error = nullptr;
      GObjectPtr<GInputStream> stream(soup_session_send(session.get(), message.get(), cancellable.get(), &error));
      if (!stream) return fail(failure(deadline, error));

      const unsigned status = soup_message_get_status(message.get());
      SoupMessageHeaders* response_headers = soup_message_get_response_headers(message.get());
      if (SOUP_STATUS_IS_REDIRECTION(status) && status != SOUP_STATUS_NOT_MODIFIED) {
        auto next = resolve_location(url, soup_message_headers_get_one(response_headers, "Location"));
        if (next) {
          if (redirects >= request_.limits.max_redirects) return fail("Too many redirects");
          g_input_stream_close(stream.get(), nullptr, nullptr);
          url = std::move(*next);
          continue;
        }
      }

      HttpResponse response;
      response.status = status;
      const char* reason = soup_message_get_reason_phrase(message.get());
      response.reason = reason ? reason : "";
      if (const char* length = soup_message_headers_get_one(response_headers, "Content-Length")) {
        response.content_length = parse_content_length(length);
      }
      if (SOUP_STATUS_IS_SUCCESSFUL(status)) {
        if (auto body = read_body(stream.get(), cancellable.get(), deadline, response.content_length); body) {
          response.body = std::move(*body);
        } else {
          return fail(body.error());
        }
      }
      g_input_stream_close(stream.get(), nullptr, nullptr);
      return response;
    }
  }

 private:
  std::string failure(const Deadline& deadline, GError* error) const {
    if (deadline.expired()) {
      if (error) g_error_free(error);
      return "The request took longer than its limit of " + std::to_string(request_.limits.overall.count()) + " s";
    }
    return take_message(error);
  }

  std::string too_large() const {
    return "The response is larger than " + std::to_string(request_.limits.max_body_bytes) + " bytes";
  }

  Result<std::string> read_body(GInputStream* stream, GCancellable* cancellable, const Deadline& deadline,
                                std::optional<std::uint64_t> length) const {
    if (length && *length > request_.limits.max_body_bytes) return fail(too_large());
    std::string body;
    std::string chunk(kReadChunkBytes, '\0');
    while (true) {
      GError* error = nullptr;
      const gssize n = g_input_stream_read(stream, chunk.data(), chunk.size(), cancellable, &error);
      if (n < 0) return fail(failure(deadline, error));
      if (n == 0) return body;
      const auto count = static_cast<std::size_t>(n);
      if (body.size() + count > request_.limits.max_body_bytes) return fail(too_large());
      if (request_.on_chunk) request_.on_chunk(count, length);
      body.append(chunk.data(), count);
    }
  }

  const HttpRequest& request_;
};

}  // namespace

Result<void> check_request_address(std::string_view url, bool allow_loopback_http) {
  const std::string text(url);
  GUri* uri = g_uri_parse(text.c_str(), kUriFlags, nullptr);
  if (uri == nullptr) return fail("Not a valid address: " + shown(url));
  std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  for (char& c : scheme) c = g_ascii_tolower(c);
  const bool loopback = is_loopback_host(g_uri_get_host(uri));
  const bool has_host = g_uri_get_host(uri) != nullptr && *g_uri_get_host(uri) != '\0';
  g_uri_unref(uri);
  if (scheme == "https" && has_host) return {};
  if (scheme == "http" && allow_loopback_http && loopback) return {};
  return fail("Only https addresses are allowed: " + shown(url));
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty() || value.size() > 19) return std::nullopt;
  std::uint64_t out = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    out = out * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return out;
}

Result<HttpResponse> http_get(const HttpRequest& request) { return Transfer(request).run(); }

}  // namespace corvantel::platform
