#include "desktop/join.hpp"

#include <utility>

#include "platform/link_url.hpp"

namespace corvantel::desktop {
namespace {

constexpr std::string_view kLinkScheme = "corvantel";
constexpr std::string_view kJoinHost = "join";
constexpr std::string_view kTeamKey = "team";
constexpr const char* kMainLabel = "main";

// Plain http only on this computer, named exactly; anything else must be https.
bool allowed_team_address(const platform::LinkUrl& team) {
  if (team.scheme == "https") return true;
  return team.scheme == "http" && (team.host == "localhost" || team.host == "127.0.0.1");
}

}  // namespace

std::optional<std::string> parse_join_link(std::string_view text) {
  const auto url = platform::parse_link_url(text);
  if (!url || url->scheme != kLinkScheme || url->host != kJoinHost || !url->query) return std::nullopt;
  const auto value = platform::first_query_value(*url->query, kTeamKey);
  if (!value) return std::nullopt;
  const auto team = platform::parse_link_url(*value);
  if (!team || !allowed_team_address(*team)) return std::nullopt;
  return platform::link_origin(*team);
}

void deliver_join_link(Joining& joining, const LinkDelivery& delivery, const std::string& origin) {
  {
    std::lock_guard lock(joining.lock);
    joining.pending = origin;
  }
  if (delivery.open_main_window) delivery.open_main_window();
  if (delivery.send_page_event) delivery.send_page_event(kMainLabel, kJoinEvent, nlohmann::json(origin).dump());
}

nlohmann::json join_take(Joining& joining) {
  std::optional<std::string> taken;
  {
    std::lock_guard lock(joining.lock);
    taken = std::exchange(joining.pending, std::nullopt);
  }
  return taken ? nlohmann::json(*taken) : nlohmann::json(nullptr);
}

}  // namespace corvantel::desktop
