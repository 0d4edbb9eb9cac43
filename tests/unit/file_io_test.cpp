// Whole-file reads of outside input: only regular files, never blocking, never unbounded;
// whole-file rewrites through a temporary file; and temporary folders that leave nothing behind.

#include "base/file_io.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_home.hpp"

namespace corvantel {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The whole file within a limit, or only its head from a file of any length: the same files are
// read and the same are refused, a FIFO without waiting for a writer.
TEST(ReadWholeFile, ReadsOnlyRegularFilesWithinTheLimitAndTheHeadOfOneOfAnyLength) {
  test::TempHome home;
  const fs::path dir = home.root() / "files";
  fs::create_directories(dir);
  write(dir / "small", "abc");
  write(dir / "at-limit", std::string(8, 'x'));
  write(dir / "over-limit", std::string(8, 'x') + "y");
  write(dir / "empty", "");
  fs::create_symlink(dir / "small", dir / "link-to-small");
  fs::create_symlink("/dev/zero", dir / "link-to-zero");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directories(dir / "folder");

  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: an error
    std::string error;
    std::optional<std::string> head;  // of 8 bytes; none: the same error
  };
  const Case cases[] = {
      {"small", "abc", "", "abc"},
      {"at-limit", std::string(8, 'x'), "", std::string(8, 'x')},
      {"over-limit", std::nullopt, std::string(kFileTooLarge), std::string(8, 'x')},
      {"empty", "", "", ""},
      {"link-to-small", "abc", "", "abc"},
      {"link-to-zero", std::nullopt, std::string(kNotARegularFile), std::nullopt},
      {"fifo", std::nullopt, std::string(kNotARegularFile), std::nullopt},
      {"folder", std::nullopt, "Is a directory", std::nullopt},
      {"missing", std::nullopt, "No such file or directory", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = read_whole_file(dir / c.name, 8);
    if (c.content) {
      ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error();
      EXPECT_EQ(*got, *c.content) << c.name;
    } else {
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error(), c.error) << c.name;
    }
    const auto head = read_file_head(dir / c.name, 8);
    if (c.head) {
      ASSERT_TRUE(head.has_value()) << c.name << ": " << head.error();
      EXPECT_EQ(*head, *c.head) << c.name << " (head)";
    } else {
      ASSERT_FALSE(head.has_value()) << c.name << " (head)";
      EXPECT_EQ(head.error(), c.error) << c.name << " (head)";
    }
  }
}

TEST(ReadFileIfPresent, OnlyAMissingFileIsNoError) {
  test::TempHome home;
  const fs::path dir = home.root() / "files";
  fs::create_directories(dir);
  write(dir / "small", "abc");
  write(dir / "not-a-folder", "x");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

  auto present = [](const fs::path& path) -> std::optional<std::string> {
    auto read = read_file_if_present(path);
    EXPECT_TRUE(read.has_value()) << path << ": " << read.error();
    return read.value_or(std::optional<std::string>("(an error)"));
  };
  EXPECT_EQ(present(dir / "small"), "abc");
  EXPECT_EQ(present(dir / "missing"), std::nullopt);
  EXPECT_EQ(present(dir / "missing-folder/file"), std::nullopt);
  EXPECT_EQ(present(dir / "not-a-folder/file"), std::nullopt)
      << "a file where a folder belongs means the list file cannot be there either";
  auto fifo = read_file_if_present(dir / "fifo");
  ASSERT_FALSE(fifo.has_value());
  EXPECT_EQ(fifo.error(), kNotARegularFile);
  auto big = read_file_if_present(dir / "small", 2);
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error(), kFileTooLarge);
}

TEST(ReplaceFile, LeavesAnythingButARegularFileAlone) {
  test::TempHome home;
  const fs::path dir = home.root() / "files";
  fs::create_directories(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "fifo", dir / "link-to-fifo");
  struct Case {
    const char* name;
    std::string error;
  };
  const Case cases[] = {
      {"fifo", std::string(kNotARegularFile)},
      {"link-to-fifo", std::string(kNotARegularFile)},
      {"folder", "Is a directory"},
  };
  for (const auto& c : cases) {
    auto replaced = replace_file(dir / c.name, "new");
    ASSERT_FALSE(replaced.has_value()) << c.name;
    EXPECT_EQ(replaced.error(), c.error) << c.name;
  }
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  EXPECT_TRUE(fs::is_symlink(dir / "link-to-fifo"));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  for (const auto& entry : fs::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "no temporary file is left";
  }
}

TEST(ReplaceFile, KeepsTheModeAndWritesThroughALinkToItsFile) {
  test::TempHome home;
  const fs::path real = home.root() / "real";
  const fs::path link = home.root() / "link";
  write(real, "old");
  ::chmod(real.c_str(), 0600);
  fs::create_symlink(real, link);
  ASSERT_TRUE(replace_file(link, "new").has_value());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(*read_whole_file(real), "new");
  struct stat info {};
  ASSERT_EQ(::stat(real.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST(TemporaryFolder, IsTheUsersAloneAndGoesWithAllItHolds) {
  fs::path made;
  {
    const TemporaryFolder folder("corvantel-folder-test");
    made = folder.path();
    ASSERT_FALSE(made.empty()) << folder.error();
    EXPECT_EQ(made.parent_path(), fs::temp_directory_path());
    EXPECT_TRUE(made.filename().string().starts_with("corvantel-folder-test-"));
    struct stat info {};
    ASSERT_EQ(::lstat(made.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    fs::create_directories(made / "inner/deeper");
    write(made / "inner/deeper/file", "held");

    const TemporaryFolder other("corvantel-folder-test");
    EXPECT_NE(other.path(), made) << "each folder is a new one";
  }
  EXPECT_FALSE(fs::exists(made));

  const TemporaryFolder nowhere("no-such-folder/corvantel-folder-test");
  EXPECT_TRUE(nowhere.path().empty());
  EXPECT_EQ(nowhere.error(), "No such file or directory");
}

}  // namespace
}  // namespace corvantel
