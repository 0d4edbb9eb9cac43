// The page address a service announces on its "App: " line: any text is parsed or refused
// without a crash; an address the watch accepts is written back in a form that parses to the same
// address, and its origin gets capability documents that the permission table takes.

#include "context/capabilities.hpp"
#include "fuzz_input.hpp"
#include "hosts/page_address.hpp"
#include "hosts/page_origin.hpp"
#include "program_manifests.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  const auto text = fuzz::as_text(data, size);
  hosts::is_status_page(text);
  auto address = hosts::parse_page_address(text);
  if (!address) return 0;
  const std::string written = address->text();
  auto again = hosts::parse_page_address(written);
  fuzz::require(again.has_value() && again->text() == written, "a written address parses to itself");
  fuzz::require(hosts::same_origin(*address, *again) == hosts::same_origin(*address, *address),
                "writing an address keeps its origin");
  if (!hosts::is_loopback_web_address(*address)) return 0;

  // The road of an accepted "App: " line: the origin's pattern, its documents, the grants.
  auto pattern = hosts::origin_pattern(written);
  fuzz::require(pattern.has_value(), "an accepted address has an origin");
  context::ResolvedGrants grants;
  for (const auto& document_text : hosts::page_capability_documents(*pattern)) {
    auto document = context::parse_capability_document(document_text);
    fuzz::require(document.has_value(), "the origin's documents read");
    fuzz::require(context::add_capability(grants, *document, fuzz::program_manifests()).has_value(),
                  "the origin's documents are taken");
  }
  fuzz::require(context::admit_call(grants, "page_alive", written, "main", "main").has_value(),
                "the accepted page may call the commands its documents grant");
  return 0;
}
