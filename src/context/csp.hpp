#pragma once
// Script hashes for the content security policy. Shared by the asset generator, which hashes the
// inline scripts of each page at build time, and by tests that build their own pages.

#include <string>
#include <string_view>
#include <vector>

namespace corvantel::context {

// A "script-src" source that admits one inline script: "'sha256-" + base64(SHA-256) + "'".
struct CspScriptHash {
  std::string_view text;
  friend bool operator==(const CspScriptHash&, const CspScriptHash&) = default;
};

// The source text for the inline script `script` (its exact bytes between the tags).
std::string csp_script_hash(std::string_view script);

// The exact text of each inline script of an HTML page, in page order: what lies between a
// "<script ...>" tag without a src attribute and the next "</script>" (tags matched without regard
// to case). Scripts inside HTML comments are skipped.
std::vector<std::string_view> inline_scripts(std::string_view html);

}  // namespace corvantel::context
