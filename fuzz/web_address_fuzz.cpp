// Web addresses a page hands the browser panel, and their origins: any text is parsed or
// refused without a crash; an accepted address is written in a form that parses back to the same
// address with the same origin, and the panel takes exactly the http and https ones, already
// written that way.

#include "base/web_address.hpp"
#include "browser/scope_commands.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  const std::string text(fuzz::as_text(data, size));
  auto panel = browser::parse_web_address(text);
  auto address = parse_web_address_text(text);
  fuzz::require(!panel || address, "the panel takes no address the parser refuses");
  if (!address) return 0;

  const std::string written = address->text();
  auto again = parse_web_address_text(written);
  fuzz::require(again.has_value(), "a written address parses");
  fuzz::require(again->text() == written, "a written address parses to itself");
  fuzz::require(again->origin() == address->origin(), "writing an address keeps its origin");
  if (auto origin = address->origin()) {
    // An origin is itself an address whose origin it is.
    auto as_address = parse_web_address_text(*origin);
    fuzz::require(as_address.has_value() && as_address->origin() == origin, "an origin reads as its own origin");
  }

  const bool web = address->scheme == "http" || address->scheme == "https";
  fuzz::require(panel.has_value() == web, "the panel takes exactly the http and https addresses");
  if (panel) fuzz::require(*panel == written, "the panel keeps the written address");
  return 0;
}
