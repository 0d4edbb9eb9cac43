// Release versions: any text is parsed or refused without a crash; an accepted version is
// written in a normal form that parses back to itself, and precedence is a total order on what
// is accepted (the same version ties, swapping turns the answer round, and it is transitive).
//
// Input: three versions, one a line.

#include "fuzz_input.hpp"
#include "update/semver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  const auto lines = fuzz::parts(fuzz::as_text(data, size), 3);
  std::vector<update::SemVer> versions;
  for (auto line : lines) {
    auto feed = update::parse_feed_version(line);
    auto version = update::parse_semver(line);
    fuzz::require(!version || feed, "a feed takes every version the strict reader takes");
    if (!feed) continue;
    const std::string written = feed->text();
    auto again = update::parse_semver(written);
    fuzz::require(again.has_value() && again->text() == written, "a written version parses to itself");
    fuzz::require(update::compare_precedence(*feed, *again) == std::strong_ordering::equal,
                  "writing a version keeps its precedence");
    versions.push_back(std::move(*feed));
  }
  for (const auto& a : versions) {
    fuzz::require(update::compare_precedence(a, a) == std::strong_ordering::equal, "a version ties with itself");
    for (const auto& b : versions) {
      const auto ab = update::compare_precedence(a, b);
      fuzz::require(ab == (0 <=> update::compare_precedence(b, a)), "swapping the versions turns the answer round");
      for (const auto& c : versions) {
        if (ab <= 0 && update::compare_precedence(b, c) <= 0)
          fuzz::require(update::compare_precedence(a, c) <= 0, "precedence is transitive");
      }
    }
  }
  return 0;
}
