// Links the desktop hands the shell: the "deep-link://new-url" payload (a strict JSON array of
// absolute addresses), join and connect links, folder links, and the addresses and query values
// inside them. Any text is read or refused without a crash, and what is read keeps its word: an
// accepted payload holds exactly the strings of its array, each an absolute address; a join
// origin is an http(s) origin written as browsers write it; a connect link's values are connect
// values.
//
// Input: the payload as a whole, and each of its lines as a link.

#include <nlohmann/json.hpp>

#include "base/web_address.hpp"
#include "desktop/connect.hpp"
#include "desktop/join.hpp"
#include "desktop/launch_arguments.hpp"
#include "desktop/opened_links.hpp"
#include "fuzz_input.hpp"
#include "platform/link_url.hpp"

namespace {

using namespace corvantel;

void read_link(std::string_view link) {
  desktop::folder_from_link(link);
  if (auto url = platform::parse_link_url(link)) {
    if (auto origin = platform::link_origin(*url)) {
      auto again = platform::parse_link_url(*origin);
      fuzz::require(again.has_value() && platform::link_origin(*again) == origin, "a link's origin is its own origin");
    }
    platform::file_url_path(*url);
    if (url->query) platform::first_query_value(*url->query, "team");
  }
  if (auto origin = desktop::parse_join_link(link)) {
    auto address = parse_web_address_text(*origin);
    fuzz::require(address.has_value() && (address->scheme == "http" || address->scheme == "https"),
                  "a join origin is an http or https address");
    fuzz::require(address->origin() == origin, "a join origin is written as browsers write origins");
  }
  if (auto connect = desktop::parse_connect_link(link)) {
    fuzz::require(desktop::is_connect_value(connect->state), "a connect state is a connect value");
    fuzz::require(!connect->code || desktop::is_connect_value(*connect->code), "a connect code is a connect value");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::as_text(data, size);
  if (auto urls = desktop::read_opened_urls(text)) {
    const auto document = nlohmann::json::parse(text, nullptr, false);
    fuzz::require(document.is_array() && document.size() == urls->size(), "the payload is one JSON array");
    for (std::size_t i = 0; i < urls->size(); ++i) {
      fuzz::require(document[i].is_string() && document[i].get<std::string>() == (*urls)[i],
                    "each link is the array's string");
      fuzz::require(platform::parse_link_url((*urls)[i]).has_value(), "each link is an absolute address");
    }
  }
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = std::min(text.find('\n', start), text.size());
    read_link(text.substr(start, end - start));
    start = end + 1;
  }
  return 0;
}
