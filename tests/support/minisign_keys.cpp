#include "support/minisign_keys.hpp"

#include <sodium.h>

#include <cstdio>
#include <stdexcept>

namespace corvantel::test {
namespace {

std::string bytes_of(const std::uint8_t* data, std::size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

std::string ed25519(std::string_view message, const std::array<std::uint8_t, 64>& secret_key) {
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       secret_key.data());
  return bytes_of(signature.data(), signature.size());
}

}  // namespace

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

MinisignKeys::MinisignKeys() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
  crypto_sign_keypair(public_key_.data(), secret_key_.data());
  randombytes_buf(key_id_.data(), key_id_.size());
}

std::string MinisignKeys::public_key_line() const {
  return base64("Ed" + bytes_of(key_id_.data(), key_id_.size()) + bytes_of(public_key_.data(), public_key_.size()));
}

std::string MinisignKeys::public_key_file() const {
  // minisign writes the key id as a little-endian number in upper-case hex.
  char id[17];
  std::uint64_t value = 0;
  for (std::size_t i = key_id_.size(); i-- > 0;) value = (value << 8) | key_id_[i];
  std::snprintf(id, sizeof id, "%016llX", static_cast<unsigned long long>(value));
  return "untrusted comment: minisign public key " + std::string(id) + "\n" + public_key_line() + "\n";
}

std::string MinisignKeys::public_key_setting() const { return base64(public_key_file()); }

std::string MinisignKeys::sign(std::string_view data, std::string_view trusted_comment, bool prehashed) const {
  std::string message(data);
  if (prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    message = bytes_of(hash.data(), hash.size());
  }
  const std::string signature = ed25519(message, secret_key_);
  const std::string global = ed25519(signature + std::string(trusted_comment), secret_key_);
  return "untrusted comment: signature from a test key\n" +
         base64(std::string(prehashed ? "ED" : "Ed") + bytes_of(key_id_.data(), key_id_.size()) + signature) +
         "\ntrusted comment: " + std::string(trusted_comment) + "\n" + base64(global) + "\n";
}

}  // namespace corvantel::test
