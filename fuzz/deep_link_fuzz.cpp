// Links handed to the shell (a second start's sole argument, an opened link): any text is read
// without a crash, a deep link is handed on as it came (its scheme in lower case), and the
// event's payload is JSON that holds exactly that link, which the event's listener accepts.

#include <nlohmann/json.hpp>

#include "base/unicode_text.hpp"
#include "core/second_instance.hpp"
#include "desktop/launch_arguments.hpp"
#include "desktop/opened_links.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  const auto text = fuzz::as_text(data, size);
  desktop::folder_from_link(text);
  const std::vector<std::string> args = {"corvantel-desktop", std::string(text)};
  if (auto link = core::sole_deep_link(args, {"corvantel"})) {
    fuzz::require(link->substr(link->find(':')) == text.substr(text.find(':')),
                  "the deep link is handed on as it came");
    if (is_valid_utf8(*link)) {
      const std::string payload = core::new_url_payload(*link);
      fuzz::require(nlohmann::json::parse(payload, nullptr, false) == nlohmann::json::array({*link}),
                    "the payload holds the link");
      if (payload.size() <= desktop::kOpenedUrlsPayloadMaxBytes) {
        fuzz::require(desktop::read_opened_urls(payload) == std::vector<std::string>{*link},
                      "a link handed on is a link the listener takes");
      }
    }
  }
  return 0;
}
