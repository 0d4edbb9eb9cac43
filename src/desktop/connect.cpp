#include "desktop/connect.hpp"

#include <algorithm>
#include <utility>

#include "platform/link_url.hpp"

namespace corvantel::desktop {
namespace {

constexpr std::string_view kLinkScheme = "corvantel";
constexpr std::string_view kConnectHost = "connect";
constexpr std::string_view kStateKey = "state";
constexpr std::string_view kCodeKey = "code";
constexpr const char* kMainLabel = "main";

bool is_connect_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

bool is_connect_value(std::string_view value) {
  return !value.empty() && value.size() <= kConnectValueMaxBytes && std::ranges::all_of(value, is_connect_character);
}

std::optional<ConnectLink> parse_connect_link(std::string_view text) {
  const auto url = platform::parse_link_url(text);
  if (!url || url->scheme != kLinkScheme || url->host != kConnectHost || !url->query) return std::nullopt;
  auto state = platform::first_query_value(*url->query, kStateKey);
  if (!state || !is_connect_value(*state)) return std::nullopt;
  auto code = platform::first_query_value(*url->query, kCodeKey);
  if (code && !is_connect_value(*code)) code.reset();
  return ConnectLink{std::move(*state), std::move(code)};
}

void deliver_connect_link(Connecting& connecting, const LinkDelivery& delivery, ConnectLink link) {
  {
    std::lock_guard lock(connecting.lock);
    connecting.pending = std::move(link);
  }
  if (delivery.open_main_window) delivery.open_main_window();
  if (delivery.send_page_event) delivery.send_page_event(kMainLabel, kConnectEvent, "null");
}

nlohmann::ordered_json connect_take(Connecting& connecting) {
  std::optional<ConnectLink> taken;
  {
    std::lock_guard lock(connecting.lock);
    taken = std::exchange(connecting.pending, std::nullopt);
  }
  if (!taken) return nullptr;
  nlohmann::ordered_json answer;
  answer["state"] = taken->state;
  if (taken->code) answer["code"] = *taken->code;
  return answer;
}

}  // namespace corvantel::desktop
