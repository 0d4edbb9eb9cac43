#pragma once
// Join links: "corvantel://join?team=<address>" names the server of a team an invitation is for.
// Only the origin of that address is kept, for the page of the folder window to take once.

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace corvantel::desktop {

inline constexpr std::string_view kJoinEvent = "corvantel:join";

// A join link waiting for the page to take it: its join origin.
struct Joining {
  std::mutex lock;
  std::optional<std::string> pending;
};

// What handing a join or connect link to the page needs.
struct LinkDelivery {
  // Creates the window "main" or shows it. Left empty at launch, where setup opens it next.
  std::function<void()> open_main_window;
  std::function<void(const std::string& label, std::string_view event, const std::string& detail_json)> send_page_event;
};

// The join origin of a join link: the "team" value of the first such pair must be an https
// address with a host, or an http one on exactly "localhost" or "127.0.0.1". Answered as
// scheme, "://", host (IPv6 in brackets) and ":port" only for a port other than the scheme's
// default. None for any other link.
std::optional<std::string> parse_join_link(std::string_view url);

// Keeps the origin (replacing a pending one), opens the main window and tells its page. The
// event is lost when "main" is not there yet; its page takes the link with join_take once loaded.
void deliver_join_link(Joining& joining, const LinkDelivery& delivery, const std::string& origin);

// The pending join origin as a JSON string, or null; either way nothing is pending afterwards.
nlohmann::json join_take(Joining& joining);

}  // namespace corvantel::desktop
