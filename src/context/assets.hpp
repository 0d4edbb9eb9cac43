#pragma once
// The page files compiled into the program, with the hashes of their inline scripts, the default
// window icon and the page scripts. The compiled tables are made at build time from web/ and
// icons/ by tools/asset_gen; everything here is read-only, so any thread may use it without a lock.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/csp.hpp"

namespace corvantel::context {

// One page file: its key is its path under the page folder with a leading "/" ("/index.html"),
// its body the file's bytes compressed with Brotli.
struct AssetEntry {
  std::string_view key;
  std::string_view brotli_body;
};

// The inline-script hashes of one HTML asset.
struct PageScriptHashes {
  std::string_view key;
  std::span<const CspScriptHash> hashes;
};

// Views into data that outlives the value: the compiled tables, or a test's own storage.
class EmbeddedAssets {
 public:
  EmbeddedAssets(std::span<const AssetEntry> assets, std::span<const CspScriptHash> global_hashes,
                 std::span<const PageScriptHashes> page_hashes);

  // The decoded bytes of the asset with exactly this key; none when there is no such key or its
  // body does not decode. Decodes on every call; nothing is cached.
  std::optional<std::string> get(std::string_view key) const;
  // Every entry, in key order.
  void iterate(const std::function<void(const AssetEntry&)>& visit) const;
  // The hashes every page gets, then the key's own; empty for a key without any.
  std::vector<CspScriptHash> script_hashes(std::string_view key) const;
  std::size_t size() const { return assets_.size(); }

 private:
  // Sorted by key, so a lookup is one binary search and one comparison, without allocating.
  std::vector<AssetEntry> assets_;
  std::span<const CspScriptHash> global_hashes_;
  std::vector<PageScriptHashes> page_hashes_;
};

// The tables compiled from web/: every file under its key, and each HTML page's script hashes.
EmbeddedAssets compiled_assets();

// Brotli (RFC 7932) stream decoding; none when the stream is damaged or ends early.
std::optional<std::string> brotli_decode(std::string_view compressed);

// The default window icon: 32 × 32 pixels, 4 bytes each (red, green, blue, alpha), rows from the
// top, no header. Constant data of the program, used in place.
struct RgbaIcon {
  std::span<const unsigned char> rgba;
  int width = 0;
  int height = 0;
};
inline constexpr int kDefaultWindowIconSide = 32;
RgbaIcon default_window_icon();

// The scripts of the global page API, injected into the shell's pages as start scripts in this
// order. Compiled from src/context/page_api/*.js, in file-name order.
struct PageApiScripts {
  std::span<const std::string_view> scripts;
};
PageApiScripts page_api_scripts();

}  // namespace corvantel::context
