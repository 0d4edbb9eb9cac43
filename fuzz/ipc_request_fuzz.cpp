// The IPC bridge's admission of a request: the command named by the request's address, and the
// method, content type and Origin header a page sends, against the calling webview's address.
// Nothing crashes, and a request is admitted only from the webview's own origin.
//
// Input: five lines: the request address, the method, the content type, the Origin header and
// the webview's address.

#include "fuzz_input.hpp"
#include "platform/ipc_request.hpp"
#include "platform/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  const auto in = fuzz::parts(fuzz::as_text(data, size), 5);
  if (auto name = platform::ipc_command_name(std::string(in[0]))) {
    fuzz::require(!name->empty(), "a command name is never empty");
  }

  platform::IpcRequestFacts facts;
  facts.method = std::string(in[1]);
  facts.content_type = std::string(in[2]);
  facts.origin = std::string(in[3]);
  facts.webview_label = "main";
  facts.webview_url = std::string(in[4]);
  if (platform::admit_ipc_request(facts)) {
    fuzz::require(platform::same_origin(*facts.webview_url, *facts.webview_url), "an admitted page has an origin");
    fuzz::require(platform::serialized_origin(*facts.webview_url) == *facts.origin,
                  "a request is admitted only from the webview's own origin");
  }
  platform::same_origin(std::string(in[3]), std::string(in[4]));
  platform::parse_url(std::string(in[0]));
  return 0;
}
