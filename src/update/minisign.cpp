#include "update/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "context/config.hpp"
#include "update/semver.hpp"

namespace corvantel::update {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kVersionField = "version:";
constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;
constexpr std::size_t kHashBytes = crypto_generichash_BYTES_MAX;  // BLAKE2b-512
// The key file and the signature file are a few hundred bytes; a trusted comment is a line.
constexpr std::size_t kSignatureTextLimit = 16 * 1024;

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

Result<std::string> base64_decode(std::string_view text, std::string_view what) {
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), "\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return fail("The " + std::string(what) + " is not valid base64");
  }
  return std::string(reinterpret_cast<const char*>(out.data()), length);
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

struct Signature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, kSignatureBytes> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, kSignatureBytes> global_signature{};
};

Result<Signature> decode_signature(std::string_view text) {
  if (text.size() > kSignatureTextLimit) return fail("The signature is too long");
  std::string decoded;
  if (!text.starts_with(kUntrustedPrefix)) {
    auto plain = base64_decode(text, "signature");
    if (!plain) return fail(plain.error());
    decoded = std::move(*plain);
    text = decoded;
  }
  const auto lines = lines_of(text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return fail("The signature is not a minisign signature");
  }
  auto body = base64_decode(lines[1], "signature");
  if (!body) return fail(body.error());
  auto global = base64_decode(lines[3], "signature");
  if (!global) return fail(global.error());
  if (body->size() != 2 + 8 + kSignatureBytes || global->size() != kSignatureBytes) {
    return fail("The signature has the wrong length");
  }
  Signature s;
  const std::string_view algorithm = std::string_view(*body).substr(0, 2);
  if (algorithm == "ED") s.prehashed = true;
  else if (algorithm != "Ed") return fail("The signature uses an unsupported algorithm");
  std::memcpy(s.key_id.data(), body->data() + 2, 8);
  std::memcpy(s.signature.data(), body->data() + 10, kSignatureBytes);
  s.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::memcpy(s.global_signature.data(), global->data(), kSignatureBytes);
  return s;
}

bool ed25519_verify(const std::uint8_t* signature, std::string_view message, const MinisignPublicKey& key) {
  return crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.key.data()) == 0;
}

}  // namespace

Result<MinisignPublicKey> decode_public_key_line(std::string_view line) {
  if (!sodium_ready()) return fail("The signature library could not start");
  auto bytes = base64_decode(line, "public key");
  if (!bytes) return fail(bytes.error());
  if (bytes->size() != 2 + 8 + 32) return fail("The public key has the wrong length");
  if (bytes->compare(0, 2, "Ed") != 0) return fail("The public key is not an Ed25519 minisign key");
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, 32);
  return key;
}

Result<MinisignPublicKey> decode_public_key_setting(std::string_view setting) {
  auto file = base64_decode(context::trim_unicode_white_space(setting), "public key");
  if (!file) return fail(file.error());
  const auto lines = lines_of(*file);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return fail("The public key is not a minisign public-key file");
  }
  return decode_public_key_line(lines[1]);
}

Result<std::string> verify_minisign(const MinisignPublicKey& key, std::string_view signature, std::string_view data) {
  if (!sodium_ready()) return fail("The signature library could not start");
  auto sig = decode_signature(signature);
  if (!sig) return fail(sig.error());
  if (sig->key_id != key.key_id) return fail(kDifferentKey);

  std::array<unsigned char, kHashBytes> hash{};
  std::string_view signed_bytes = data;
  if (sig->prehashed) {
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    signed_bytes = std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size());
  }
  if (!ed25519_verify(sig->signature.data(), signed_bytes, key)) return fail(kSignatureFailed);

  std::string global_message(reinterpret_cast<const char*>(sig->signature.data()), sig->signature.size());
  global_message += sig->trusted_comment;
  if (!ed25519_verify(sig->global_signature.data(), global_message, key)) return fail(kTrustedCommentFailed);
  return std::move(sig->trusted_comment);
}

Result<std::string> signed_version(std::string_view trusted_comment) {
  std::optional<std::string_view> found;
  std::size_t at = 0;
  while (at < trusted_comment.size()) {
    const auto end = trusted_comment.find_first_of(" \t", at);
    const std::string_view field = trusted_comment.substr(at, end == std::string_view::npos ? end : end - at);
    if (field.starts_with(kVersionField)) {
      if (found) return fail("The signature's trusted comment names more than one version");
      found = field.substr(kVersionField.size());
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  if (!found) return fail(kNoSignedVersion);
  auto version = parse_feed_version(*found);
  if (!version) return fail("The signature's trusted comment names no valid version: " + version.error());
  return version->text();
}

Result<void> verify_release(std::string_view pubkey_setting, bool require_signed_version, std::string_view version,
                            std::string_view signature, std::string_view contents) {
  auto key = decode_public_key_setting(pubkey_setting);
  if (!key) return fail(key.error());
  auto comment = verify_minisign(*key, signature, contents);
  if (!comment) return fail(comment.error());
  if (!require_signed_version) return {};
  auto named = signed_version(*comment);
  if (!named) return fail(named.error());
  if (*named != version) {
    return fail("The signature was made for version " + *named + ", not " + std::string(version));
  }
  return {};
}

}  // namespace corvantel::update
