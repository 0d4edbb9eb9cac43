// What a login shell prints around its PATH, and the cached PATH it is merged with: any text is
// read without a crash, and the merged PATH has no empty or repeated entry.
//
// Input: the cached PATH, a line feed, then the shell's output.

#include <set>
#include <string>

#include "fuzz_input.hpp"
#include "hosts/login_path.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  const auto in = fuzz::parts(fuzz::as_text(data, size), 2);
  auto path = hosts::extract_login_path(in[1]);
  if (!path) return 0;
  const std::string merged = hosts::merge_path_lists(*path, in[0]);
  std::set<std::string_view> seen;
  std::string_view rest(merged);
  while (!merged.empty()) {
    const auto colon = rest.find(':');
    const auto entry = rest.substr(0, colon);
    fuzz::require(!entry.empty(), "no empty entry");
    fuzz::require(seen.insert(entry).second, "no repeated entry");
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return 0;
}
