#pragma once
// Minisign signatures, checked with libsodium: Ed25519 over the file itself (legacy, "Ed") or over
// its BLAKE2b-512 hash (prehashed, "ED"), the key id of the signer, and the global signature that
// binds the trusted comment to the signature.
//
// The release version a signature was made for is named in the trusted comment as one field
// "version:<semantic version>" among fields separated by tabs or spaces (for example
// "timestamp:1718000000\tfile:corvantel-desktop_1.2.3_amd64.deb\tversion:1.2.3"). It is read only
// after the global signature has verified, so only the signer's words count.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace corvantel::update {

inline constexpr const char* kSignatureFailed = "The signature verification failed";
inline constexpr const char* kDifferentKey = "The signature was created with a different key than the one provided";
inline constexpr const char* kTrustedCommentFailed = "The signature's trusted comment does not verify";
inline constexpr const char* kNoSignedVersion = "The signature's trusted comment names no version";

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The key as the build setting holds it: the base64 form of a whole minisign public-key file
// (an untrusted comment line, then the key line).
Result<MinisignPublicKey> decode_public_key_setting(std::string_view setting);
// One key line of a public-key file ("RW…").
Result<MinisignPublicKey> decode_public_key_line(std::string_view line);

// Verifies `signature` (the text of a .minisig file, or the base64 form of that text) over `data`
// and returns the trusted comment.
Result<std::string> verify_minisign(const MinisignPublicKey& key, std::string_view signature, std::string_view data);

// The version a verified trusted comment names (leading "v" characters dropped), normalised.
Result<std::string> signed_version(std::string_view trusted_comment);

// What the updater checks before it trusts a release file: the signature against the build's
// key and, with `require_signed_version`, that the trusted comment names `version`.
Result<void> verify_release(std::string_view pubkey_setting, bool require_signed_version, std::string_view version,
                            std::string_view signature, std::string_view contents);

}  // namespace corvantel::update
