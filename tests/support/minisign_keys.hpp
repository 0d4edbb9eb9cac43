#pragma once
// Throwaway minisign key pairs made at test time (never committed), and signatures in minisign's
// own file format, legacy or prehashed, with any trusted comment.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvantel::test {

class MinisignKeys {
 public:
  // A fresh Ed25519 key pair with a random key id.
  MinisignKeys();

  // "RW…": the key line of a public-key file.
  std::string public_key_line() const;
  // The whole public-key file, as `minisign -G` writes it.
  std::string public_key_file() const;
  // The base64 form of the public-key file, as the build setting holds it.
  std::string public_key_setting() const;

  // The text of a .minisig file for `data`.
  std::string sign(std::string_view data, std::string_view trusted_comment, bool prehashed = true) const;

 private:
  std::array<std::uint8_t, 32> public_key_{};
  std::array<std::uint8_t, 64> secret_key_{};
  std::array<std::uint8_t, 8> key_id_{};
};

std::string base64(std::string_view bytes);

}  // namespace corvantel::test
