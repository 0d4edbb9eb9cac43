#include "context/assets.hpp"

#include <gtest/gtest.h>

#include <random>

#include "support/asset_table.hpp"

namespace corvantel::context {
namespace {

// Bytes that compress poorly, so the stream spans many 4 KiB pieces.
std::string noisy_bytes(std::size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(random() & 0xFF);
  return bytes;
}

TEST(BrotliDecode, RoundTripsAndRefusesDamagedStreams) {
  const std::string large = noisy_bytes(100'000) + std::string(50'000, 'a');
  const std::string compressed = test::brotli_compress(large);
  ASSERT_GT(compressed.size(), 4096u * 3);
  EXPECT_EQ(brotli_decode(compressed), large) << "stream over many input and output pieces";
  EXPECT_EQ(brotli_decode(test::brotli_compress("")), "") << "empty file";

  std::string flipped = compressed;
  flipped[flipped.size() / 2] ^= 0x5A;
  struct Case {
    const char* name;
    std::string stored;
  };
  const Case broken[] = {
      {"ends early", compressed.substr(0, compressed.size() / 2)},
      {"last byte missing", compressed.substr(0, compressed.size() - 1)},
      {"bytes after the end", test::brotli_compress("abc") + "x"},
      {"not brotli at all", "<!doctype html><p>plain text</p>"},
      {"nothing stored", ""},
  };
  for (const auto& c : broken) EXPECT_EQ(brotli_decode(c.stored), std::nullopt) << c.name;
  auto damaged = brotli_decode(flipped);
  EXPECT_NE(damaged, large) << "a flipped byte never yields the original";
}

TEST(EmbeddedAssets, GetsByExactKeyAndCountsUndecodableBodiesAsMissing) {
  test::AssetTable table;
  table.add("/index.html", "<script>a()</script><script>b()</script>");
  table.add("/app.js", "console.log(1)");
  table.add_stored("/broken.css", "not brotli");
  table.add("/docs/index.html", "<p>docs</p>");
  const auto assets = table.assets();

  EXPECT_EQ(assets.get("/app.js"), "console.log(1)");
  EXPECT_EQ(assets.get("/docs/index.html"), "<p>docs</p>");
  for (const char* other : {"app.js", "/App.js", "/app.js/", "/app", "//app.js"})
    EXPECT_EQ(assets.get(other), std::nullopt) << other;
  EXPECT_EQ(assets.get(std::string_view("/app.js\0", 8)), std::nullopt) << "key with a trailing NUL";
  EXPECT_EQ(assets.get("/broken.css"), std::nullopt);

  std::vector<std::string_view> keys;
  assets.iterate([&](const AssetEntry& entry) { keys.push_back(entry.key); });
  EXPECT_EQ(keys, (std::vector<std::string_view>{"/app.js", "/broken.css", "/docs/index.html", "/index.html"}));
}

TEST(EmbeddedAssets, ScriptHashesAreTheGlobalOnesThenThePagesOwn) {
  test::AssetTable table;
  table.add("/index.html", "<script>a()</script><script>b()</script>");
  table.add("/plain.html", "<p>no scripts</p>");
  const auto pages = table.assets();
  const std::vector<CspScriptHash> own = {{"'sha256-a'"}, {"'sha256-b'"}};
  const std::vector<CspScriptHash> global = {{"'sha256-g'"}};
  const std::vector<PageScriptHashes> page_hashes = {{"/index.html", own}};
  const EmbeddedAssets with_global({}, global, page_hashes);

  EXPECT_EQ(pages.script_hashes("/index.html"),
            (std::vector<CspScriptHash>{{csp_script_hash("a()")}, {csp_script_hash("b()")}}));
  EXPECT_TRUE(pages.script_hashes("/plain.html").empty());
  EXPECT_TRUE(pages.script_hashes("/missing.html").empty());
  EXPECT_EQ(with_global.script_hashes("/index.html"),
            (std::vector<CspScriptHash>{{"'sha256-g'"}, {"'sha256-a'"}, {"'sha256-b'"}}));
  EXPECT_EQ(with_global.script_hashes("/other.html"), global);
}

// The tables the build generated from web/: whatever the pages hold, every body decodes and each
// page's hashes are those of the scripts it actually contains.
TEST(CompiledAssets, EveryBodyDecodesAndEveryPageIsHashedAsItStands) {
  const auto assets = compiled_assets();
  ASSERT_TRUE(assets.get("/index.html").has_value()) << "the status page is compiled in";
  assets.iterate([&](const AssetEntry& entry) {
    auto body = assets.get(entry.key);
    ASSERT_TRUE(body.has_value()) << entry.key;
    if (!entry.key.ends_with(".html")) return;
    std::vector<CspScriptHash> expected;
    std::vector<std::string> texts;
    for (auto script : inline_scripts(*body)) texts.push_back(csp_script_hash(script));
    for (const auto& text : texts) expected.push_back({text});
    EXPECT_EQ(assets.script_hashes(entry.key), expected) << entry.key;
  });
}

TEST(DefaultWindowIcon, IsA32By32RgbaSquareWithTransparentCorners) {
  const auto icon = default_window_icon();
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  auto alpha = [&](int x, int y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  EXPECT_EQ(alpha(16, 16), 255);
  EXPECT_EQ(alpha(16, 0), 255) << "edges between the corners are solid";
  EXPECT_EQ(icon.rgba.data(), default_window_icon().rgba.data()) << "used in place, never copied";
}

}  // namespace
}  // namespace corvantel::context
