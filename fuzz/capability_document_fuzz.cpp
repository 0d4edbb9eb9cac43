// Capability documents (JSON, else TOML), as hosts' page origins add them at run time: any text
// is read or refused without a crash, and a document that reads resolves against the program's
// manifests and then answers permission checks.
//
// Input: the page address to check, a line feed, then the document.

#include "context/capabilities.hpp"
#include "fuzz_input.hpp"
#include "program_manifests.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  const auto in = fuzz::parts(fuzz::as_text(data, size), 2);
  auto document = context::parse_capability_document(in[1]);
  if (!document) return 0;

  context::ResolvedGrants grants;
  const bool added = context::add_capability(grants, *document, fuzz::program_manifests()).has_value();
  if (!added) {
    fuzz::require(grants.allowed.empty() && grants.denied.empty(), "a refused document adds nothing");
    return 0;
  }
  for (const auto& [key, entries] : grants.allowed) {
    context::admit_call(grants, key, in[0], "main", "main");
  }
  return 0;
}
