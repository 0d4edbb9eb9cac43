#include "context/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "corvantel_assets.hpp"

namespace corvantel::context {
namespace {

// Decoding works in pieces of this size, for input and for output.
constexpr std::size_t kBrotliChunkBytes = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

bool key_less(const AssetEntry& a, std::string_view key) { return a.key < key; }

}  // namespace

std::optional<std::string> brotli_decode(std::string_view compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::nullopt;
  std::string result;
  result.reserve(compressed.size());
  unsigned char out[kBrotliChunkBytes];
  std::size_t fed = 0;
  for (;;) {
    std::size_t piece = std::min(kBrotliChunkBytes, compressed.size() - fed);
    const auto* next_in = reinterpret_cast<const uint8_t*>(compressed.data() + fed);
    std::size_t available_in = piece;
    BrotliDecoderResult status;
    do {
      uint8_t* next_out = out;
      std::size_t available_out = sizeof out;
      status = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
      result.append(reinterpret_cast<const char*>(out), sizeof out - available_out);
    } while (status == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    fed += piece - available_in;
    if (status == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes after the end of the stream mean the body is not one clean stream.
      if (fed != compressed.size() || available_in != 0) return std::nullopt;
      return result;
    }
    if (status == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    // Needs more input: none left means the stream ended early.
    if (fed >= compressed.size()) return std::nullopt;
  }
}

EmbeddedAssets::EmbeddedAssets(std::span<const AssetEntry> assets, std::span<const CspScriptHash> global_hashes,
                               std::span<const PageScriptHashes> page_hashes)
    : assets_(assets.begin(), assets.end()),
      global_hashes_(global_hashes),
      page_hashes_(page_hashes.begin(), page_hashes.end()) {
  std::ranges::sort(assets_, {}, &AssetEntry::key);
  std::ranges::sort(page_hashes_, {}, &PageScriptHashes::key);
}

std::optional<std::string> EmbeddedAssets::get(std::string_view key) const {
  auto found = std::lower_bound(assets_.begin(), assets_.end(), key, key_less);
  if (found == assets_.end() || found->key != key) return std::nullopt;
  return brotli_decode(found->brotli_body);
}

void EmbeddedAssets::iterate(const std::function<void(const AssetEntry&)>& visit) const {
  for (const auto& entry : assets_) visit(entry);
}

std::vector<CspScriptHash> EmbeddedAssets::script_hashes(std::string_view key) const {
  std::vector<CspScriptHash> hashes(global_hashes_.begin(), global_hashes_.end());
  auto found = std::ranges::lower_bound(page_hashes_, key, {}, &PageScriptHashes::key);
  if (found != page_hashes_.end() && found->key == key) hashes.insert(hashes.end(), found->hashes.begin(), found->hashes.end());
  return hashes;
}

EmbeddedAssets compiled_assets() {
  return EmbeddedAssets(generated::kAssets, {}, generated::kPageScriptHashes);
}

RgbaIcon default_window_icon() {
  static_assert(generated::kDefaultWindowIconRgba.size() == 4 * kDefaultWindowIconSide * kDefaultWindowIconSide);
  return {std::span(reinterpret_cast<const unsigned char*>(generated::kDefaultWindowIconRgba.data()),
                    generated::kDefaultWindowIconRgba.size()),
          kDefaultWindowIconSide, kDefaultWindowIconSide};
}

PageApiScripts page_api_scripts() { return {generated::kPageApiScripts}; }

}  // namespace corvantel::context
