#pragma once
// The bridge's admission of one request to the ipc scheme, before any command runs. The page
// cannot name the caller: the shell finds the calling webview itself, and the request must come
// from that webview's own current origin, as a JSON POST that only a script's CORS-mode fetch
// sends (forms, <img> and no-cors fetches cannot set that content type or omit the Origin).

#include <optional>
#include <string>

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

// The command named by the request's address "ipc://localhost/<command>" (percent-decoded), or
// none for another host or an empty name.
std::optional<std::string> ipc_command_name(const std::string& uri);

// Labels of the browser panel's tabs: untrusted sites that get no bridge at all.
bool is_browser_label(const std::string& label);

}  // namespace corvantel::platform
