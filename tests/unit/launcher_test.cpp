#include "desktop/launcher.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_home.hpp"

namespace corvantel::desktop {
namespace {

using namespace std::chrono_literals;

// A folder of fake launchers that append their name and arguments to calls.log.
class FakeLaunchers {
 public:
  FakeLaunchers() : dir_(std::filesystem::temp_directory_path() / ("launchers-" + std::to_string(::getpid()) + "-" +
                                                                    std::to_string(counter_++))) {
    std::filesystem::create_directories(dir_);
  }
  ~FakeLaunchers() { std::filesystem::remove_all(dir_); }

  void add(const std::string& name, const std::string& behaviour) {
    auto path = dir_ / name;
    std::ofstream(path) << "#!/bin/sh\necho \"" << name << " $*\" >> '" << (dir_ / "calls.log").string() << "'\n"
                        << behaviour << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  std::map<std::string, std::string> env() const { return {{"PATH", dir_.string()}}; }
  std::string calls() const { return test::read_file(dir_ / "calls.log"); }

 private:
  static inline int counter_ = 0;
  std::filesystem::path dir_;
};

TEST(LauncherSearch, TriesEachLauncherInOrderAndKeepsTheFirstFailure) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> launchers;  // name -> shell behaviour
    std::string target;
    bool ok;
    std::string error;
    std::string calls;
  };
  const Case cases[] = {
      {"xdg-open succeeds", {{"xdg-open", "exit 0"}, {"gio", "exit 0"}}, "https://example.com/", true, "",
       "xdg-open https://example.com/\n"},
      {"a leading dash is guarded, kde gets it after --",
       {{"xdg-open", "exit 4"}, {"gio", "exit 5"}, {"gnome-open", "exit 6"}, {"kde-open5", "exit 0"}}, "-x", true, "",
       "xdg-open ./-x\ngio open ./-x\ngnome-open ./-x\nkde-open5 -- -x\n"},
      {"all fail: the first exit status", {{"gio", "exit 3"}, {"kde-open", "exit 9"}}, "mailto:a@b", false,
       "Launcher gio open mailto:a@b failed with exit status: 3", "gio open mailto:a@b\nkde-open -- mailto:a@b\n"},
      {"none installed: the last start error", {}, "https://example.com/", false, "No such file or directory", ""},
  };
  for (const auto& c : cases) {
    FakeLaunchers fakes;
    for (const auto& [name, behaviour] : c.launchers) fakes.add(name, behaviour);
    auto result = run_launcher_search(launcher_candidates(c.target, false), fakes.env());
    EXPECT_EQ(result.has_value(), c.ok) << c.name;
    if (!result) {
      EXPECT_EQ(result.error(), c.error) << c.name;
    }
    EXPECT_EQ(fakes.calls(), c.calls) << c.name;
  }
}

TEST(LauncherSearch, ALauncherStillRunningAfterTheSettleTimeCountsAsSuccess) {
  FakeLaunchers fakes;
  fakes.add("xdg-open", "/bin/sleep 2; exit 1");
  auto start = std::chrono::steady_clock::now();
  auto result = run_launcher_search(launcher_candidates("https://example.com/", false), fakes.env(),
                                    LauncherTimings{100ms, 5ms});
  EXPECT_TRUE(result);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << "the search must not wait for the launcher";
}

TEST(LauncherCandidates, TheWslOpenerGetsTheTargetAsDataNotAsPowerShellText) {
  const std::string hostile = "https://x/'; Remove-Item C:\\ -Recurse; '";
  auto candidates = launcher_candidates(hostile, true);
  ASSERT_EQ(candidates.size(), 7u);
  const auto& windows = candidates.front();
  EXPECT_EQ(windows.program, "powershell.exe");
  for (const auto& arg : windows.args) EXPECT_EQ(arg.find(hostile), std::string::npos) << arg;
  EXPECT_EQ(windows.extra_env.at(kWslTargetVariable), hostile);
  EXPECT_EQ(candidates[1].program, "xdg-open");
  EXPECT_EQ(launcher_candidates(hostile, false).size(), 6u);

  FakeLaunchers fakes;  // the variable reaches the opener and is forwarded to Windows
  fakes.add("powershell.exe", "echo \"$" + std::string(kWslTargetVariable) + " $WSLENV\" >> \"${0%/*}/calls.log\"");
  ASSERT_TRUE(run_launcher_search(launcher_candidates("https://a/", true), fakes.env()));
  EXPECT_NE(fakes.calls().find("https://a/ CORVANTEL_OPEN_TARGET"), std::string::npos) << fakes.calls();
}

TEST(OpenWithDesktop, AMissingPathStartsNoLauncher) {
  auto result = open_with_desktop("/nonexistent/corvantel-test-path");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "No such file or directory");
}

}  // namespace
}  // namespace corvantel::desktop
