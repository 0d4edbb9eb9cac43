#pragma once
// HTTP GET through libsoup 3 in the safe form the updater needs: https only (plain http only to a
// loopback address, and only where the caller allows it, for tests), certificate checks on,
// redirects followed only to addresses that pass the same rule, a time limit for each wait on the
// network and one for the whole request, and a cap on the bytes held in memory.
//
// Blocking: call it from a worker thread, never from the GTK main thread. Each call uses its own
// session and main context, so calls on different threads never share libsoup state.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace corvantel::platform {

struct HttpLimits {
  // Connecting, the TLS handshake, and every later wait for bytes from the server.
  std::chrono::seconds io_timeout{30};
  // The whole request, from the first connection to the last byte.
  std::chrono::seconds overall{120};
  std::size_t max_body_bytes = 1u << 20;
  int max_redirects = 10;
};

struct HttpRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  HttpLimits limits;
  bool allow_loopback_http = false;
  // Called for each received chunk before it is appended: the chunk's length and the announced
  // Content-Length, when there is one.
  std::function<void(std::size_t chunk, std::optional<std::uint64_t> length)> on_chunk;
};

struct HttpResponse {
  unsigned status = 0;
  std::string reason;
  std::optional<std::uint64_t> content_length;
  std::string body;  // read only for a 2xx status
};

// Whether the updater may ask `url`: https to any host, http only to a loopback address and only
// with `allow_loopback_http`. The error names the address (cut short).
Result<void> check_request_address(std::string_view url, bool allow_loopback_http);

// A Content-Length value: an unsigned decimal number with an optional leading "+".
std::optional<std::uint64_t> parse_content_length(std::string_view value);

Result<HttpResponse> http_get(const HttpRequest& request);

}  // namespace corvantel::platform
