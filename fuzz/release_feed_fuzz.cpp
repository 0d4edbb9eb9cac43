// The release feed the update server answers: any body is read or refused without a crash, and
// a release it offers is a normal-form version above the running one, with a publication date in
// RFC 3339 form when it has one. Its address and signature are whatever strings the feed gave,
// empty ones too: the download and the signature check refuse those later, with their own words.
//
// Input: the running version, a line feed, then the feed's body.

#include "fuzz_input.hpp"
#include "update/release_feed.hpp"
#include "update/semver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  const auto in = fuzz::parts(fuzz::as_text(data, size), 2);
  const std::string current(in[0]);
  update::check_rfc3339(in[0]);
  const std::vector<std::string> keys = update::platform_keys("x86_64", update::PackageKind::Deb);
  auto read = update::read_release_feed(200, in[1], current, keys);
  if (!read || !read->has_value()) return 0;
  const update::FoundUpdate& found = **read;
  auto version = update::parse_semver(found.version);
  fuzz::require(version.has_value() && version->text() == found.version, "the offered version is in normal form");
  auto running = update::parse_feed_version(current);
  fuzz::require(running.has_value(), "a release is offered only against a version that reads");
  fuzz::require(update::compare_precedence(*version, *running) > 0, "the offered release is newer");
  fuzz::require(!found.pub_date || update::check_rfc3339(*found.pub_date).has_value(), "the date is RFC 3339");
  return 0;
}
