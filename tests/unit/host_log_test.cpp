#include "hosts/host_log.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_home.hpp"

namespace corvantel::hosts {
namespace {

TEST(HostLogMasking, ReplacesEveryTokenValueUpToItsEnd) {
  struct Case {
    const char* name;
    const char* line;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"no token", "Listening on 8123", "Listening on 8123"},
      {"two tokens, & and blank end them", "App: http://h/?token=abc&x=1 token=def rest",
       "App: http://h/?token=\u2026&x=1 token=\u2026 rest"},
      {"value to the end of the line", "url?token=secret", "url?token=\u2026"},
      {"only the key", "token=", "token=\u2026"},
      {"quote ends it", "{\"token=abc\"}", "{\"token=\u2026\"}"},
      {"hash ends it", "x#token=abc#frag", "x#token=\u2026#frag"},
      {"unicode space ends it", "token=\xEC\x8B\x9C\xEC\x9E\x91\u3000next", "token=\u2026\u3000next"},
      {"tab ends it", "token=abc\tnext", "token=\u2026\tnext"},
      {"key inside a word", "mytoken=abc", "mytoken=\u2026"},
      {"back to back", "token=token=abc", "token=\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_tokens(c.line), c.logged) << c.name;
}

class HostLogFile : public testing::Test {
 protected:
  test::TempHome tree;
  std::filesystem::path path = *host_log_path(tree.data_home() / "logs", "main");
};

TEST_F(HostLogFile, HeaderMaskedLinesAndOwnerOnlyPermissions) {
  test::write_file(path, "older\n");
  std::filesystem::permissions(path, std::filesystem::perms::all);
  // A long line is cut after its tokens are masked: neither the cut nor the length lets a value out.
  const std::string long_line = "token=" + std::string(kLoggedLineChars, 's') + " " + std::string(kLoggedLineChars, 'y');
  {
    auto log = HostLog::open(path, "/work/site");
    ASSERT_TRUE(log);
    log->write_output_line("App: http://127.0.0.1:1/?token=abc");
    log->write_line(kNotShownLine);
    log->write_output_line(long_line);
  }
  EXPECT_EQ(test::read_file(path), "older\n--- Corvantel for /work/site\nApp: http://127.0.0.1:1/?token=\u2026\n"
                                   "Not shown: the address is not the installed host's\n"
                                   "token=\u2026 " + std::string(kLoggedLineChars - 8, 'y') + "\u2026\n");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(path.filename(), "main.log");
}

TEST_F(HostLogFile, StartsAfreshOnlyAboveTwoMebibytes) {
  struct Case {
    const char* name;
    std::uintmax_t size;
    bool emptied;
  };
  const std::vector<Case> cases = {{"exactly 2 MiB is appended to", kLogRestartBytes, false},
                                   {"one byte more is emptied", kLogRestartBytes + 1, true}};
  for (const auto& c : cases) {
    test::write_file(path, std::string(c.size, 'x'));
    ASSERT_TRUE(HostLog::open(path, "/f")) << c.name;
    const auto header = std::string("--- Corvantel for /f\n");
    EXPECT_EQ(std::filesystem::file_size(path), (c.emptied ? 0 : c.size) + header.size()) << c.name;
  }
}

TEST_F(HostLogFile, NoLogWhenTheFolderCannotBeMadeOrThereIsNone) {
  test::write_file(tree.root() / "blocker", "a file where the folder should be");
  EXPECT_FALSE(HostLog::open(tree.root() / "blocker/logs/main.log", "/f"));
  EXPECT_EQ(host_log_path(std::nullopt, "main"), std::nullopt);
}

TEST_F(HostLogFile, AFifoOrDeviceInTheLogsPlaceIsNoLogAndNeverWaitedOn) {
  std::filesystem::create_directories(path.parent_path());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(HostLog::open(path, "/f")) << "opening it for writing would wait for a reader";
  EXPECT_FALSE(open_log_file(path));
  std::filesystem::remove(path);
  std::filesystem::create_symlink("/dev/null", path);
  EXPECT_FALSE(HostLog::open(path, "/f"));
}

}  // namespace
}  // namespace corvantel::hosts
