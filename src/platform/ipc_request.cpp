#include "platform/ipc_request.hpp"

#include <algorithm>
#include <cctype>

#include "platform/ipc_call.hpp"
#include "platform/url.hpp"

namespace corvantel::platform {
namespace {

std::string trim_lower(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_json_type(const std::string& content_type) {
  std::string_view media(content_type);
  media = media.substr(0, media.find(';'));
  return trim_lower(media) == "application/json";
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool is_browser_label(const std::string& label) { return label.starts_with("browser-"); }

Result<void> admit_ipc_request(const IpcRequestFacts& facts) {
  if (!facts.webview_label || is_browser_label(*facts.webview_label)) return fail(kIpcRefused);
  if (facts.method != "POST") return fail(kIpcRefused);
  if (!facts.content_type || !is_json_type(*facts.content_type)) return fail(kIpcRefused);
  if (!facts.origin || !facts.webview_url) return fail(kIpcRefused);
  auto own = serialized_origin(*facts.webview_url);
  if (!own || *own != *facts.origin) return fail(kIpcRefused);
  return {};
}

std::optional<std::string> ipc_command_name(const std::string& uri) {
  static constexpr std::string_view kPrefix = "ipc://localhost/";
  if (!uri.starts_with(kPrefix)) return std::nullopt;
  std::string_view raw(uri);
  raw.remove_prefix(kPrefix.size());
  raw = raw.substr(0, raw.find_first_of("?#"));
  std::string name;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%' && i + 2 < raw.size()) {
      int hi = hex_value(raw[i + 1]);
      int lo = hex_value(raw[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      name.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (raw[i] == '%') {
      return std::nullopt;
    } else {
      name.push_back(raw[i]);
    }
  }
  if (name.empty()) return std::nullopt;
  return name;
}

Result<std::optional<nlohmann::json>> read_ipc_payload(std::string_view body, std::string_view command) {
  using Event = nlohmann::json::parse_event_t;
  if (body.empty()) return nlohmann::json::object();
  // The parser keeps its own stack, so it reads any depth; the callback refuses to build a
  // container past the limit and notes the top-level key it lies under.
  bool top_is_object = false;
  std::string key;
  std::optional<std::string> deep_under;  // set once too deep; "" when not under a key
  auto watch = [&](int depth, Event event, nlohmann::json& value) {
    if (event == Event::key && depth == 1 && top_is_object) key = value.get<std::string>();
    if (event != Event::object_start && event != Event::array_start) return true;
    if (depth == 0) top_is_object = event == Event::object_start;
    if (depth < kMaxPayloadDepth) return true;
    if (!deep_under) deep_under = top_is_object ? key : "";
    return false;
  };
  auto parsed = nlohmann::json::parse(body, watch, false);
  if (parsed.is_discarded()) return std::optional<nlohmann::json>();
  if (deep_under) {
    const std::string reason = "nested deeper than " + std::to_string(kMaxPayloadDepth) + " levels";
    if (top_is_object) return fail(ipc_argument_error(*deep_under, command, reason));
    return fail(ipc_body_error(command, reason));
  }
  return std::optional<nlohmann::json>(std::move(parsed));
}

}  // namespace corvantel::platform
