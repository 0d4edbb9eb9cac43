// Where a download is written: the server's name made safe, a free name beside taken ones, and
// the user's Downloads folder.

#include "platform/download_names.hpp"

#include <gtest/gtest.h>

#include <set>

#include "platform/paths.hpp"
#include "support/temp_home.hpp"

namespace corvantel::platform {
namespace {

// The engine's partial file, the name and its suffix, is the longest name a download needs.
bool partial_file_fits(const std::string& name) {
  return name.size() + kPartialDownloadSuffix.size() <= kMaxFileNameBytes;
}

// `count` copies of a three-byte character, as CJK text is in UTF-8.
std::string cjk(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "\xE6\x96\x87";
  return text;
}

TEST(DownloadNames, TheServersNameBecomesOneNameInsideTheFolder) {
  static_assert(kMaxDownloadNameBytes == 244, "255 bytes less the engine's suffix");
  const std::string long_stem(300, 'a');
  struct Case {
    const char* name;
    std::string suggested;
    std::string safe;
  };
  const Case cases[] = {
      {"a plain name", "report.pdf", "report.pdf"},
      {"separators removed", "../../.config/autostart/x.desktop", ".....configautostartx.desktop"},
      {"only separators", "///", "download"},
      {"empty", "", "download"},
      {"dot", ".", "download"},
      {"dot dot", "..", "download"},
      {"dot dot after stripping", "/../", "download"},
      {"a hidden name stays a name", ".bashrc", ".bashrc"},
      {"backslashes are bytes like any other", "a\\b.txt", "a\\b.txt"},
      {"the longest name kept whole", std::string(244, 'a'), std::string(244, 'a')},
      {"one byte more is cut", std::string(245, 'a'), std::string(244, 'a')},
      {"a name of the file system's own limit is cut", std::string(255, 'a'), std::string(244, 'a')},
      {"too long, extension kept", long_stem + ".pdf", std::string(240, 'a') + ".pdf"},
      // 85 characters are 255 bytes; a cut at 244 would land inside the 82nd.
      {"too long, cut on a character", cjk(85), cjk(81)},
      {"too long, cut on a character before the extension", cjk(85) + ".txt", cjk(80) + ".txt"},
      {"a slash inside a long name", cjk(40) + "/" + cjk(45), cjk(81)},
      // not UTF-8: a run of continuation bytes is cut where the limit falls (found by fuzzing)
      {"too long, no character at all", std::string(300, '\x80'), std::string(244, '\x80')},
  };
  for (const auto& c : cases) {
    const std::string safe = safe_download_name(c.suggested);
    EXPECT_EQ(safe, c.safe) << c.name;
    EXPECT_TRUE(partial_file_fits(safe)) << c.name;
  }
}

TEST(DownloadNames, ATakenNameGetsTheFirstFreeNumberBeforeItsExtension) {
  struct Case {
    std::string name;
    std::set<std::string> taken;
    std::optional<std::string> chosen;
  };
  const std::string long_name = std::string(240, 'b') + ".pdf";
  const Case cases[] = {
      {"report.pdf", {}, "report.pdf"},
      {"report.pdf", {"report.pdf"}, "report (1).pdf"},
      {"report.pdf", {"report.pdf", "report (1).pdf", "report (2).pdf"}, "report (3).pdf"},
      {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (1).gz"},
      {".bashrc", {".bashrc"}, ".bashrc (1)"},
      {"README", {"README"}, "README (1)"},
      {long_name, {long_name}, std::string(236, 'b') + " (1).pdf"},
      {cjk(81), {cjk(81)}, cjk(80) + " (1)"},
  };
  for (const auto& c : cases) {
    auto chosen = free_download_name(c.name, [&](const std::string& n) { return c.taken.contains(n); });
    EXPECT_EQ(chosen, c.chosen) << c.name;
    if (chosen) {
      EXPECT_TRUE(partial_file_fits(*chosen)) << c.name;
    }
  }
  EXPECT_EQ(free_download_name("x.pdf", [](const std::string&) { return true; }), std::nullopt)
      << "never an endless search";
}

TEST(DownloadNames, TheLogNamesADownloadByItsOriginOnly) {
  struct Case {
    const char* address;
    const char* line_ends;
  };
  const Case cases[] = {
      {"https://user:pass@files.example.com/export.csv?token=s3cret#x", "for https://files.example.com"},
      {"http://127.0.0.1:4321/dl/report?key=abc", "for http://127.0.0.1:4321"},
      {"https://example.com:443/a", "for https://example.com"},
      {"blob:https://app.example/0b5f0c7e-2f6b-4d1c-9a57-2d1f5e0e7c1a", "for https://app.example"},
      {"data:text/plain;base64,c2VjcmV0", "for null"},
      {"file:///home/u/secret.txt", "for null"},
      {"not an address", "for null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(no_place_message(c.address), std::string("Could not find a place in the Downloads folder ") + c.line_ends)
        << c.address;
  }
}

TEST(DownloadsDir, TheUsersDownloadsFolderFromUserDirsElseHome) {
  test::TempHome home;
  home.apply();
  const auto user_dirs = home.config_home() / "user-dirs.dirs";
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {"no file", std::nullopt, home.home() / "Downloads"},
      {"under home", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n",
       home.home() / "Fetched"},
      {"absolute", "XDG_DOWNLOAD_DIR=\"/srv/incoming\"", "/srv/incoming"},
      {"home itself", "XDG_DOWNLOAD_DIR=\"$HOME\"", home.home()},
      {"relative is ignored", "XDG_DOWNLOAD_DIR=\"Fetched\"", home.home() / "Downloads"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(user_dirs);
    if (c.file) test::write_file(user_dirs, *c.file);
    EXPECT_EQ(downloads_dir(), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace corvantel::platform
