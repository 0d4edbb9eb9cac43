// Recent folders: the list file format, path equality, the list in the config folder, and the
// thread that opens a folder.

#include "desktop/recent.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "base/file_io.hpp"
#include "platform/paths.hpp"
#include "support/temp_home.hpp"

namespace corvantel::desktop {
namespace {

namespace fs = std::filesystem;

TEST(Recent, PathEqualityIgnoresRepeatedAndTrailingSeparatorsAndInnerDots) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"/a/b", "/a/b", true},      {"/a/b", "/a//b", true},     {"/a/b", "/a/b/", true},
      {"/a/./b", "/a/b", true},    {"/a/b/.", "/a/b", true},    {"//", "/", true},
      {"a/b", "a//b/", true},      {"/a/../a/b", "/a/b", false}, {"./a", "a", false},
      {"a/b", "/a/b", false},      {"/a/b", "/a/c", false},     {"/a/b", "/a/bc", false},
      {"", "", true},              {"", "/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_folder_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(same_folder_path(c.b, c.a), c.same) << c.b << " vs " << c.a;
  }
}

class RecentFiles : public testing::Test {
 protected:
  void SetUp() override { home.apply(); }

  fs::path dir(const std::string& name) {
    fs::path p = home.root() / "folders" / name;
    fs::create_directories(p);
    return p;
  }
  fs::path list_file(std::string_view name) { return *platform::app_config_dir() / name; }

  test::TempHome home;
};

TEST_F(RecentFiles, ParseKeepsExistingFoldersTrimmedInFileOrderWithoutRepeats) {
  const auto a = dir("a").string();
  const auto b = dir("b").string();
  const auto spaced = dir("with space").string();
  test::write_file(home.root() / "folders/plain-file", "x");
  fs::create_directory_symlink(home.root() / "folders/a", home.root() / "folders/link-to-a");
  const auto link = (home.root() / "folders/link-to-a").string();

  const std::string text = "\n   " + b + "  \r\n" +         // spaces and a Windows line end
                           "\xC2\xA0" + spaced + "\xE3\x80\x80\n" +  // no-break and ideographic spaces
                           "\t\n" +                                 // a blank line
                           (home.root() / "folders/plain-file").string() + "\n" +
                           (home.root() / "folders/missing").string() + "\n" +
                           a + "\n" + b + "/\n" +                   // a repeat with a trailing "/"
                           link + "\n" + a + "//" +                // a link is its own path
                           "\n" + a + std::string(1, '\0') + "x";  // the system would see only `a`
  EXPECT_EQ(parse_folder_list(text), (std::vector<std::string>{b, spaced, a, link}));
  EXPECT_TRUE(parse_folder_list("").empty());
}

TEST_F(RecentFiles, WriteReplacesTheWholeFileWithoutFinalNewlineAndCreatesTheFolder) {
  ASSERT_FALSE(fs::exists(*platform::app_config_dir()));
  write_folder_list("open-folders", {"/one", "/two", "/bad\xFFname"});
  EXPECT_EQ(test::read_file(list_file("open-folders")), "/one\n/two\n/bad\xEF\xBF\xBDname");

  write_folder_list("open-folders", {"/three"});
  EXPECT_EQ(test::read_file(list_file("open-folders")), "/three");
  write_folder_list("open-folders", {});
  EXPECT_TRUE(fs::exists(list_file("open-folders")));
  EXPECT_EQ(test::read_file(list_file("open-folders")), "");

  for (const auto& entry : fs::directory_iterator(*platform::app_config_dir()))
    EXPECT_EQ(entry.path().filename(), "open-folders") << "a temporary file was left behind";
}

TEST_F(RecentFiles, WriteFailureLeavesNothingBehindAndDoesNotThrow) {
  // The config folder's place is taken by a plain file: nothing can be written.
  test::write_file(*platform::app_config_dir(), "not a folder");
  write_folder_list("recent-folders", {"/a"});
  EXPECT_EQ(test::read_file(*platform::app_config_dir()), "not a folder");
}

TEST_F(RecentFiles, RecentListJoinsBothFilesAndKeepsAtMostEight) {
  std::vector<std::string> folders;
  for (int i = 0; i < 10; ++i) folders.push_back(dir("f" + std::to_string(i)).string());
  struct Case {
    const char* name;
    std::optional<std::string> recent;
    std::optional<std::string> last;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"no files", std::nullopt, std::nullopt, {}},
      {"only last-folder", std::nullopt, folders[3], {folders[3]}},
      {"recent then last", folders[1] + "\n" + folders[2], folders[3], {folders[1], folders[2], folders[3]}},
      {"last repeats a recent entry", folders[1], folders[1] + "/", {folders[1]}},
      {"recent without final newline joins cleanly", folders[1], folders[2], {folders[1], folders[2]}},
      {"more than eight are cut",
       format_folder_list(folders),
       std::nullopt,
       {folders.begin(), folders.begin() + 8}},
      {"recent not UTF-8 counts as empty", folders[1] + "\n\xFF", folders[2], {folders[2]}},
  };
  for (const auto& c : cases) {
    fs::remove_all(*platform::app_config_dir());
    if (c.recent) test::write_file(list_file(kRecentFoldersFile), *c.recent);
    if (c.last) test::write_file(list_file(kLastFolderFile), *c.last);
    EXPECT_EQ(recent_folders(), c.expected) << c.name;
  }
}

TEST_F(RecentFiles, AListFileThatCannotBeReadCountsAsEmptyAndIsNeverWrittenOver) {
  const auto kept = dir("kept").string();
  const auto opened = dir("opened").string();
  const auto oversized = std::string(kReadLimitBytes + 1, '\n') + kept;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
  };
  const Case cases[] = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"a file over the size limit", [&](const fs::path& p) { test::write_file(p, oversized); }},
  };
  for (const auto& c : cases) {
    fs::remove_all(*platform::app_config_dir());
    fs::create_directories(*platform::app_config_dir());
    const auto recent = list_file(kRecentFoldersFile);
    c.plant(recent);
    test::write_file(list_file(kLastFolderFile), kept);
    const auto before = fs::symlink_status(recent).type();

    EXPECT_EQ(recent_folders(), std::vector<std::string>{kept}) << c.name;
    record_recent_folder(opened);
    EXPECT_EQ(fs::symlink_status(recent).type(), before) << c.name;
    if (before == fs::file_type::regular) {
      EXPECT_EQ(fs::file_size(recent), oversized.size()) << c.name;
    }
    EXPECT_EQ(recent_folders(), std::vector<std::string>{kept}) << c.name << ": the opening was not recorded";
  }
  // "last-folder" unreadable in the same ways only loses its own entry.
  fs::remove_all(*platform::app_config_dir());
  fs::create_directories(*platform::app_config_dir());
  ASSERT_EQ(::mkfifo(list_file(kLastFolderFile).c_str(), 0600), 0);
  record_recent_folder(opened);
  EXPECT_EQ(recent_folders(), std::vector<std::string>{opened});
}

TEST_F(RecentFiles, RecentListIsEmptyWhenTheConfigFolderCannotBeNamed) {
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  EXPECT_TRUE(recent_folders().empty());
  write_folder_list("recent-folders", {"/a"});  // nowhere to write: nothing happens
}

TEST(Recent, OpeningMovesTheFolderToTheFrontAndKeepsEight) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    std::string opened;
    std::vector<std::string> after;
  };
  const std::vector<std::string> eight = {"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"};
  const Case cases[] = {
      {"third moves to the front", {"/a", "/b", "/c", "/d"}, "/c", {"/c", "/a", "/b", "/d"}},
      {"a ninth drops the least recent", eight, "/9", {"/9", "/1", "/2", "/3", "/4", "/5", "/6", "/7"}},
      {"the same folder with a trailing slash", {"/a", "/p/"}, "/p", {"/p", "/a"}},
      {"into an empty list", {}, "/a", {"/a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(with_recent_folder(c.before, c.opened), c.after) << c.name;
}

TEST_F(RecentFiles, FoldersRecordedAtTheSameMomentAllLand) {
  std::vector<std::string> folders;
  for (int i = 0; i < 8; ++i) folders.push_back(dir("race" + std::to_string(i)).string());
  for (int round = 0; round < 5; ++round) {
    fs::remove(list_file(kRecentFoldersFile));
    std::vector<std::thread> threads;
    for (const auto& f : folders) threads.emplace_back([f] { record_recent_folder(f); });
    for (auto& t : threads) t.join();
    auto list = recent_folders();
    std::ranges::sort(list);
    EXPECT_EQ(list, folders) << "round " << round << ": an update was lost";
  }
}

// Records what opening a folder asked of the rest of the shell.
struct RecordingOpenServices {
  std::mutex m;
  std::vector<std::string> errors, created, events, shown;
  int menu_rebuilds = 0;
  bool main_exists = false;

  OpenFolderServices services() {
    OpenFolderServices s;
    s.show_error = [this](const std::string& message) { std::lock_guard l(m); errors.push_back(message); };
    s.rebuild_menu_bar = [this] { std::lock_guard l(m); ++menu_rebuilds; };
    s.create_main_window = [this](const std::string& folder) {
      std::lock_guard l(m);
      if (main_exists) return false;
      created.push_back(folder);
      main_exists = true;
      return true;
    };
    s.send_main_page_event_and_focus = [this](std::string_view event, const std::string& detail) {
      std::lock_guard l(m);
      events.push_back(std::string(event) + " " + detail);
    };
    s.show_window = [this](const std::string& label) { std::lock_guard l(m); shown.push_back(label); };
    return s;
  }
};

TEST_F(RecentFiles, OpeningSomethingThatIsNotAFolderOnlyTellsTheUser) {
  test::write_file(home.root() / "folders/file.txt", "x");
  const std::string a = dir("a").string();
  test::write_file(list_file(kRecentFoldersFile), a);
  for (const std::string& bad : {(home.root() / "folders/file.txt").string(), (home.root() / "missing").string()}) {
    RecordingOpenServices rec;
    open_folder_thread(rec.services(), bad);
    EXPECT_EQ(rec.errors, std::vector<std::string>{bad + " is not a folder Corvantel can open."}) << bad;
    EXPECT_TRUE(rec.created.empty() && rec.events.empty() && rec.shown.empty()) << bad;
    EXPECT_EQ(rec.menu_rebuilds, 0) << bad;
    EXPECT_EQ(test::read_file(list_file(kRecentFoldersFile)), a) << "the list must stay unchanged";
  }
}

TEST_F(RecentFiles, OpeningAFolderCreatesTheMainWindowOrHandsTheFolderToItsPage) {
  const std::string target = dir("target").string();
  const std::string other = dir("other").string();
  fs::create_directory_symlink(target, home.root() / "folders/link");

  RecordingOpenServices rec;
  open_folder_thread(rec.services(), (home.root() / "folders/link/").string());
  EXPECT_EQ(rec.created, std::vector<std::string>{target}) << "the link's target is opened";
  EXPECT_TRUE(rec.events.empty()) << "a new window needs no event";
  EXPECT_EQ(rec.menu_rebuilds, 1);
  EXPECT_EQ(test::read_file(list_file(kRecentFoldersFile)), target);

  open_folder_thread(rec.services(), other + "/");
  EXPECT_EQ(rec.created.size(), 1u);
  EXPECT_EQ(rec.events, std::vector<std::string>{"corvantel:open-folder \"" + other + "\""});
  EXPECT_EQ(rec.shown, std::vector<std::string>{"main"});
  EXPECT_EQ(recent_folders(), (std::vector<std::string>{other, target}));
}

}  // namespace
}  // namespace corvantel::desktop
