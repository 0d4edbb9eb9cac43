// Release signatures: a public key (setting or key line), a signature text and its trusted
// comment are read or refused without a crash. A signature that verifies holds for its file only
// (one byte more and it fails), and the version its trusted comment names is a normal-form
// version.
//
// Input: a key line or setting, a line feed, then a signature text. The seeds' signature is a
// real one made with the key below over kSignedFile.

#include "fuzz_input.hpp"
#include "update/minisign.hpp"
#include "update/semver.hpp"

namespace {

// A key made for these seeds; its secret half is not kept.
constexpr std::string_view kKeyLine = "RWTGRONf1cf7OgV6VV2lQSHd4JvHZe6lXca4UR68eZvGm8jrpLg/XOh/";
constexpr std::string_view kSignedFile = "the release package\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  const auto in = fuzz::parts(fuzz::as_text(data, size), 2);
  update::decode_public_key_setting(in[0]);
  auto given_key = update::decode_public_key_line(in[0]);
  static const auto key = update::decode_public_key_line(kKeyLine);
  fuzz::require(key.has_value(), "the seeds' key reads");
  if (given_key) update::verify_minisign(*given_key, in[1], kSignedFile);

  auto comment = update::verify_minisign(*key, in[1], kSignedFile);
  if (!comment) return 0;
  fuzz::require(!update::verify_minisign(*key, in[1], std::string(kSignedFile) + "x"),
                "a signature holds for its file only");
  if (auto version = update::signed_version(*comment)) {
    auto parsed = update::parse_semver(*version);
    fuzz::require(parsed.has_value() && parsed->text() == *version, "the signed version is in normal form");
  }
  return 0;
}
