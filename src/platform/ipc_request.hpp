#pragma once
// The bridge's admission of one request to the ipc scheme, before any command runs. The page
// cannot name the caller: the shell finds the calling webview itself, and the request must come
// from that webview's own current origin, as a JSON POST that only a script's CORS-mode fetch
// sends (forms, <img> and no-cors fetches cannot set that content type or omit the Origin).

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace corvantel::platform {

inline constexpr const char* kIpcScheme = "ipc";
inline constexpr const char* kIpcRefused = "not allowed here";

struct IpcRequestFacts {
  std::string method;
  std::optional<std::string> content_type;
  std::optional<std::string> origin;  // the Origin header
  std::optional<std::string> webview_label;  // none when the request came from no known webview
  std::optional<std::string> webview_url;
};

// Success, or the refusal text answered to the request.
Result<void> admit_ipc_request(const IpcRequestFacts& facts);

// A body larger than this is read no further and refused, after the permission check and before
// any command, with the reason below: no command takes more than a few kilobytes.
inline constexpr std::size_t kMaxIpcBodyBytes = 8 * 1024 * 1024;
inline constexpr const char* kIpcBodyTooLarge = "the body is larger than 8 MiB";
inline constexpr const char* kIpcBodyUnreadable = "the body could not be read";

// Pages send JSON of any shape, and the commands copy, write and compare the values they keep,
// which recurses once per level: a value a million levels deep would overflow a worker's stack.
// No command reads more than a few levels; browsers' own JSON writers give up at a few hundred
// to a few thousand.
inline constexpr int kMaxPayloadDepth = 512;

// The request body as the commands see it: the parsed JSON value (an empty body reads as {}), or
// none for a body that is not JSON, which commands answer as a bytes payload. A body nested
// deeper than kMaxPayloadDepth, counting the body itself as the first level, is refused with the
// argument error naming the top-level key that holds the deep value; no value of it is built.
Result<std::optional<nlohmann::json>> read_ipc_payload(std::string_view body, std::string_view command);

// The command named by the request's address "ipc://localhost/<command>" (percent-decoded), or
// none for another host or an empty name.
std::optional<std::string> ipc_command_name(const std::string& uri);

// Labels of the browser panel's tabs: untrusted sites that get no bridge at all.
bool is_browser_label(const std::string& label);

}  // namespace corvantel::platform
