#include "core/page_events.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/logging_window_shell.hpp"

namespace corvantel::core {
namespace {

TEST(SendPageEvent, DispatchesTheEventInTheLabelledWebviewOnly) {
  test::LoggingWindowShell shell;
  send_page_event(shell, "main", "corvantel:open-folder", R"("/home/u/site")");
  EXPECT_TRUE(shell.log.empty()) << "no webview yet: nothing happens";

  shell.windows["main"] = "corvantel-shell://localhost/index.html";
  send_page_event_and_focus(shell, "main", "corvantel:drag", "true");
  EXPECT_EQ(shell.log, (std::vector<std::string>{
                           "eval main window.dispatchEvent(new CustomEvent('corvantel:drag', { detail: true }))",
                           "focus main"}));
}

TEST(ShowWindow, BringsBackTheLastFocusedWindowOrAnyOther) {
  test::LoggingWindowShell shell;
  EXPECT_EQ(target_window_label("main", shell), std::nullopt) << "no windows: none";
  shell.windows["quick"] = "";
  EXPECT_EQ(target_window_label("main", shell), "quick") << "the last focused window was closed";
  shell.windows["main"] = "";
  EXPECT_EQ(target_window_label("main", shell), "main");
  show_window(shell, "main");
  show_window(shell, "gone");
  EXPECT_EQ(shell.log, std::vector<std::string>{"focus main"});
}

TEST(FolderDisplayName, NamesTheLastNormalComponentElseTheWholePath) {
  struct Case {
    std::string path;
    std::string name;
  };
  const Case cases[] = {
      {"/home/user/projects/site/", "site"},
      {"/home/user//projects/site//", "site"},
      {"/home/user/./site", "site"},
      {"/home/user/site/.", "site"},
      {"/", "/"},
      {"../..", "../.."},
      {"/home/..", "/home/.."},
      {"", ""},
      {"relative", "relative"},
      {"/home/u/caf\xe9", "caf\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_display_name(c.path), c.name) << "'" << c.path << "'";
}

TEST(NthRecentFolder, IsNoneAtTheLengthOfTheList) {
  std::vector<std::string> recent{"/a", "/b"};
  EXPECT_EQ(nth_recent_folder(recent, 1), "/b");
  EXPECT_EQ(nth_recent_folder(recent, 2), std::nullopt);
}

TEST(RevealInFileManager, ShowsTheResolvedPathAndIgnoresMissingOnes) {
  auto dir = std::filesystem::temp_directory_path() / ("reveal-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "real dir");
  std::filesystem::create_directory_symlink(dir / "real dir", dir / "link");
  std::vector<std::string> shown;
  auto record = [&](const std::string& uri) { shown.push_back(uri); };
  reveal_in_file_manager((dir / "link").string(), record);
  reveal_in_file_manager((dir / "missing").string(), record);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].starts_with("file:///")) << shown[0];
  EXPECT_TRUE(shown[0].ends_with("/real%20dir")) << "links resolved, the address escaped: " << shown[0];
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace corvantel::core
