#pragma once
// A small embedded-asset table built by a test from its own files, the way the build's generator
// builds the real one: Brotli bodies and the inline-script hashes of each HTML page.

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "context/assets.hpp"

namespace corvantel::test {

std::string brotli_compress(const std::string& data);

class AssetTable {
 public:
  // Adds a file; an HTML file's inline scripts are hashed as the generator hashes them.
  void add(const std::string& key, const std::string& content);
  // Adds a file whose stored body is given as is (for damaged bodies).
  void add_stored(const std::string& key, const std::string& stored_body);
  // Replaces the hashes of `key` (for pages whose script changed after hashing).
  void set_hashes(const std::string& key, std::vector<std::string> hashes);

  // Views into this table: it must outlive the returned value.
  context::EmbeddedAssets assets() const;

 private:
  std::deque<std::string> storage_;  // stable addresses for the views
  std::vector<context::AssetEntry> entries_;
  std::map<std::string, std::vector<context::CspScriptHash>> hashes_;
  mutable std::vector<context::PageScriptHashes> pages_;
  const std::string& keep(std::string text);
};

}  // namespace corvantel::test
