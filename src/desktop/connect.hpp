#pragma once
// Connect links: "corvantel://connect?state=…&code=…" carry a state and an optional code for the
// page of the folder window, which takes them once. Neither is ever logged or shown.

#include <cstddef>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/join.hpp"

namespace corvantel::desktop {

inline constexpr std::string_view kConnectEvent = "corvantel:connect";
inline constexpr std::size_t kConnectValueMaxBytes = 512;

struct ConnectLink {
  std::string state;
  std::optional<std::string> code;
  bool operator==(const ConnectLink&) const = default;
};

// A connect link waiting for the page to take it.
struct Connecting {
  std::mutex lock;
  std::optional<ConnectLink> pending;
};

// 1 to 512 bytes, each one of A-Z, a-z, 0-9, "-", ".", "_" and "~".
bool is_connect_value(std::string_view value);

// The first "state" pair must be a connect value, else this is no connect link; a first "code"
// pair that is not one is dropped and the link stays valid.
std::optional<ConnectLink> parse_connect_link(std::string_view url);

// Keeps the link (replacing a pending one), opens the main window and tells its page, with a
// null detail: state and code reach the page only through connect_take.
void deliver_connect_link(Connecting& connecting, const LinkDelivery& delivery, ConnectLink link);

// The pending link as {"state", "code"} in that order ("code" left out when there is none), or
// null; either way nothing is pending afterwards.
nlohmann::ordered_json connect_take(Connecting& connecting);

}  // namespace corvantel::desktop
