// URL patterns of capabilities and the page addresses they are matched against: any pattern is
// compiled or refused, and any address is matched, without a crash.
//
// Input: the pattern, a line feed, then the address.

#include "context/capabilities.hpp"
#include "context/url_pattern.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  const auto in = fuzz::parts(fuzz::as_text(data, size), 2);
  auto address = context::parse_address(in[1]);
  context::is_local_page(in[1]);
  context::LabelGlob(std::string(in[0])).matches(in[1]);
  auto pattern = context::UrlPattern::compile(in[0]);
  if (!pattern) return 0;
  const bool by_text = pattern->matches(in[1]);
  if (address) fuzz::require(by_text == pattern->matches(*address), "matching the text is matching its parts");
  else fuzz::require(!by_text, "an address that does not parse matches nothing");
  return 0;
}
