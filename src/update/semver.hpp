#pragma once
// Semantic versions (major.minor.patch, optional pre-release and build) and their precedence, for
// deciding whether a release is newer than the running program.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace corvantel::update {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // dot-separated identifiers after "-"
  std::vector<std::string> build;  // after "+"; ignored by precedence

  // Written back in its normal form.
  std::string text() const;
};

// Strict parse of the semver 2.0.0 grammar; the error names what is wrong.
Result<SemVer> parse_semver(std::string_view text);

// A feed's version: leading "v" characters dropped, then parsed.
Result<SemVer> parse_feed_version(std::string_view text);

// Semver precedence: numbers, then a release above its pre-releases, then the pre-release
// identifiers one by one (numeric below alphanumeric, numbers by value, text by bytes, a longer
// list above its prefix). Build metadata does not count.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

}  // namespace corvantel::update
