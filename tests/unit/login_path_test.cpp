#include "hosts/login_path.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>

#include "base/file_io.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace corvantel::hosts {
namespace {

using namespace std::chrono_literals;

TEST(LoginPath, MergeKeepsTheFirstOccurrenceOfEveryEntry) {
  struct Case {
    const char* name;
    std::string first;
    std::optional<std::string> second;
    std::string merged;
  };
  const Case cases[] = {
      {"login first, then new own entries", "a:b:a::c", "c:d", "a:b:c:d"},
      {"no own PATH", "a::b:a", std::nullopt, "a:b"},
      {"empty login list", "", "x:y", "x:y"},
      {"trailing colons", "a:", ":b:", "a:b"},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> second;
    if (c.second) second = *c.second;
    EXPECT_EQ(merge_path_lists(c.first, second), c.merged) << c.name;
  }
}

TEST(LoginPath, CommandDependsOnTheShellsName) {
  const std::string posix = R"(printf '%s%s%s' __CORVANTEL_PATH__ "$PATH" __CORVANTEL_PATH__)";
  const std::string fish = "printf '%s' __CORVANTEL_PATH__ (string join : $PATH) __CORVANTEL_PATH__";
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"bash", posix}, {"zsh", posix}, {"sh", posix}, {"dash", posix}, {"mksh", posix}, {"ksh", posix},
      {"fish", fish},  {"fish4", fish}, {"fis", std::nullopt}, {"tcsh", std::nullopt}, {"bash5", std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(login_path_command(name), expected) << name;
}

TEST(LoginPath, AnswerIsTheTextBetweenTheMarkers) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"__CORVANTEL_PATH__/a:/b__CORVANTEL_PATH__", "/a:/b"},
      {"Welcome!\nmotd\n__CORVANTEL_PATH__ /a:/b \n__CORVANTEL_PATH__bye", "/a:/b"},
      {"__CORVANTEL_PATH__/a:/b", "/a:/b"},
      {"no marker /a:/b", std::nullopt},
      {"__CORVANTEL_PATH__  __CORVANTEL_PATH__", std::nullopt},
  };
  for (const auto& [output, expected] : cases) EXPECT_EQ(extract_login_path(output), expected) << output;
}

TEST(LoginPath, CacheFileFollowsDataHomeUnlessBlank) {
  test::TempHome home;
  home.apply();
  ::setenv("XDG_DATA_HOME", "/d", 1);
  EXPECT_EQ(login_path_cache_file(), std::filesystem::path("/d/corvantel/login-path"));
  ::setenv("XDG_DATA_HOME", "  ", 1);
  EXPECT_EQ(login_path_cache_file(), home.home() / ".local/share/corvantel/login-path")
      << "a blank data folder must never mean the working folder";
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  EXPECT_EQ(login_path_cache_file(), std::nullopt);
}

TEST(LoginPath, ShellComesFromShellUnlessBlank) {
  test::TempHome home;
  home.apply();
  ::setenv("SHELL", "/usr/bin/fish", 1);
  EXPECT_EQ(user_shell(), "/usr/bin/fish");
  ::setenv("SHELL", " \t", 1);
  auto fallback = user_shell();
  ASSERT_TRUE(fallback.has_value()) << "root has a login shell in the password database";
  EXPECT_NE(*fallback, " \t");
}

class FakeLoginShells : public testing::Test {
 protected:
  test::TempHome tree;
  std::filesystem::path shell(const std::string& name, const std::string& body) {
    auto path = tree.root() / "bin" / name;
    test::write_file(path, "#!/bin/sh\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
};

TEST_F(FakeLoginShells, AGreetingBeforeTheMarkerIsIgnored) {
  auto bash = shell("bash", "echo 'Welcome to the machine'\nPATH=/login/bin:/usr/bin:/bin\nexport PATH\neval \"$2\"\necho bye\n");
  EXPECT_EQ(ask_login_shell(bash.string(), 5s), "/login/bin:/usr/bin:/bin");
}

TEST_F(FakeLoginShells, AHangingShellIsKilledWithItsWholeProcessGroup) {
  auto pid_file = tree.root() / "grandchild.pid";
  auto zsh = shell("zsh", "sleep 300 &\necho $! > '" + pid_file.string() + "'\nsleep 300\n");
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(ask_login_shell(zsh.string(), 700ms), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  pid_t grandchild = std::stoi(test::read_file(pid_file));
  // Killed with the group: gone, or a zombie waiting for its new parent to reap it.
  ASSERT_TRUE(test::wait_until(
      [&] {
        std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
        std::string pid, comm, state;
        return !(stat >> pid >> comm >> state) || state == "Z";
      },
      5s));
}

TEST_F(FakeLoginShells, UnknownShellsAreNotAsked) {
  auto marker = tree.root() / "ran";
  auto tcsh = shell("tcsh", "touch '" + marker.string() + "'\n");
  EXPECT_EQ(ask_login_shell(tcsh.string(), 5s), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(FakeLoginShells, TheCachedAnswerIsPublishedFirstAndTheFreshOneCachedForNextTime) {
  auto bash = shell("bash", "PATH=/fresh/bin\nexport PATH\neval \"$2\"\n");
  auto cache = tree.root() / "data/corvantel/login-path";
  test::write_file(cache, "  /cached/bin:/usr/bin\n");
  std::vector<std::optional<std::string>> published;
  run_login_path_probe({"/usr/bin:/own/bin", cache, bash.string(), 5s}, [&](auto v) { published.push_back(v); });
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(published[0], "/cached/bin:/usr/bin:/own/bin");
  EXPECT_EQ(published[1], "/fresh/bin:/usr/bin:/own/bin");
  EXPECT_EQ(test::read_file(cache), "/fresh/bin\n");

  test::write_file(cache, " \n\t");
  published.clear();
  run_login_path_probe({std::nullopt, cache, std::nullopt, 5s}, [&](auto v) { published.push_back(v); });
  EXPECT_EQ(published, std::vector<std::optional<std::string>>{std::nullopt}) << "a blank cache is ignored";
}

TEST_F(FakeLoginShells, ACacheThatCannotBeReadIsSkippedAndNeverWrittenOver) {
  auto bash = shell("bash", "PATH=/fresh/bin\nexport PATH\neval \"$2\"\n");
  auto cache = tree.root() / "data/corvantel/login-path";
  std::filesystem::create_directories(cache.parent_path());
  ASSERT_EQ(::mkfifo(cache.c_str(), 0600), 0);
  std::vector<std::optional<std::string>> published;
  run_login_path_probe({"/own/bin", cache, bash.string(), 5s}, [&](auto v) { published.push_back(v); });
  EXPECT_EQ(published, std::vector<std::optional<std::string>>{"/fresh/bin:/own/bin"});
  EXPECT_TRUE(std::filesystem::is_fifo(cache));

  std::filesystem::remove(cache);
  const std::string oversized = std::string(kReadLimitBytes, ' ') + "/cached/bin";
  test::write_file(cache, oversized);
  published.clear();
  run_login_path_probe({"/own/bin", cache, bash.string(), 5s}, [&](auto v) { published.push_back(v); });
  EXPECT_EQ(published, std::vector<std::optional<std::string>>{"/fresh/bin:/own/bin"});
  EXPECT_EQ(std::filesystem::file_size(cache), oversized.size());
}

TEST(LoginPathRealShell, BashAnswersWithItsLoginPath) {
  test::TempHome home;
  home.apply();
  auto answer = ask_login_shell("/bin/bash", 10s);
  ASSERT_TRUE(answer.has_value());
  EXPECT_NE(answer->find("/usr/bin"), std::string::npos) << *answer;
}

}  // namespace
}  // namespace corvantel::hosts
