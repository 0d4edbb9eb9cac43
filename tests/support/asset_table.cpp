#include "support/asset_table.hpp"

#include <brotli/encode.h>

#include <stdexcept>

namespace corvantel::test {

std::string brotli_compress(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_DEFAULT_MODE, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size, reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

const std::string& AssetTable::keep(std::string text) { return storage_.emplace_back(std::move(text)); }

void AssetTable::add(const std::string& key, const std::string& content) {
  add_stored(key, brotli_compress(content));
  if (key.ends_with(".html")) {
    std::vector<std::string> hashes;
    for (auto script : context::inline_scripts(content)) hashes.push_back(context::csp_script_hash(script));
    set_hashes(key, std::move(hashes));
  }
}

void AssetTable::add_stored(const std::string& key, const std::string& stored_body) {
  entries_.push_back({keep(key), keep(stored_body)});
}

void AssetTable::set_hashes(const std::string& key, std::vector<std::string> hashes) {
  auto& list = hashes_[key];
  list.clear();
  for (auto& hash : hashes) list.push_back({keep(std::move(hash))});
}

context::EmbeddedAssets AssetTable::assets() const {
  pages_.clear();
  for (const auto& [key, list] : hashes_) pages_.push_back({key, list});
  return context::EmbeddedAssets(entries_, {}, pages_);
}

}  // namespace corvantel::test
