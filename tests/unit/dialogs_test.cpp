#include "core/dialogs.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace corvantel::core {
namespace {

// Dialog glue that records what was shown and lets the test answer.
struct FakeDialogs {
  DialogServices services;
  bool window_exists = true;
  std::vector<ConfirmPrompt> shown;
  std::function<void(bool)> pending;
  std::vector<std::string> log;
  bool windows_open = false;

  FakeDialogs() {
    clear_link_dialog_flag();
    services.show_confirm = [this](const ConfirmPrompt& prompt, const std::string& cancel, const std::string& open,
                                   std::function<void(bool)> answer) {
      if (!window_exists) return false;
      shown.push_back(prompt);
      log.push_back("buttons " + cancel + " " + open);
      pending = std::move(answer);
      return true;
    };
    services.open_folder_path = [this](const std::string& folder) { log.push_back("open folder " + folder); };
    services.open_external_link = [this](const std::string& address) -> Result<void> {
      log.push_back("open link " + address);
      return fail("ignored");
    };
    services.any_window_open = [this] { return windows_open; };
    services.open_main_window = [this] { log.push_back("main window"); };
  }
  ~FakeDialogs() { clear_link_dialog_flag(); }
};

TEST(ConfirmationDialogs, OpenActsOnTheWholeTargetAndEveryAnswerLowersTheFlag) {
  struct Case {
    const char* name;
    bool folder;
    bool open;
    std::vector<std::string> log;
  };
  const std::string folder = "/home/u/" + std::string(310, 'f');
  const Case cases[] = {
      {"folder, Open", true, true, {"buttons Cancel Open", "open folder " + folder}},
      {"folder, Cancel or Escape", true, false, {"buttons Cancel Open"}},
      {"link, Open", false, true, {"buttons Cancel Open", "open link zoommtg://m"}},
      {"link, closed", false, false, {"buttons Cancel Open"}},
  };
  for (const auto& c : cases) {
    FakeDialogs f;
    ASSERT_TRUE(raise_link_dialog_flag()) << c.name;
    if (c.folder) show_open_folder_prompt(open_folder_prompt(folder), f.services);
    else show_open_elsewhere_prompt(open_elsewhere_prompt("quick", "zoommtg://m"), f.services);
    ASSERT_EQ(f.shown.size(), 1u) << c.name;
    EXPECT_EQ(f.shown[0].label, c.folder ? "main" : "quick") << c.name;
    EXPECT_TRUE(link_dialog_flag_raised()) << c.name << ": the flag stays up while the dialog is shown";
    f.pending(c.open);
    EXPECT_FALSE(link_dialog_flag_raised()) << c.name;
    EXPECT_EQ(f.log, c.log) << c.name;
  }
}

TEST(ConfirmationDialogs, FolderPromptShowsTheShortFormInItsFixedText) {
  const std::string folder = "/p\n/" + std::string(400, 'x');
  auto prompt = open_folder_prompt(folder);
  EXPECT_EQ(prompt.title, "Open this folder?");
  EXPECT_EQ(prompt.body, "A link wants to open this folder in Corvantel:\n\n/p\u240A/" + std::string(296, 'x') +
                             "\u2026\n\nThe agent settings in this folder (its MCP servers, hooks, plugins and "
                             "instructions) will run on this computer. Open only a folder you trust.");
  EXPECT_EQ(prompt.target, folder) << "Open opens the folder as it is";
}

TEST(FolderForDialog, ShowsControlCharactersAsSignsAndCutsAt300Characters) {
  struct Case {
    const char* name;
    std::string folder;
    std::string shown;
  };
  const std::string a299(299, 'a');
  const Case cases[] = {
      {"a plain path", "/home/u/p", "/home/u/p"},
      {"a NUL does not end the text", std::string("/a\0b", 4), "/a\u2400b"},
      {"line breaks and tabs stay on the line", "/a\n\r\tb", "/a\u240A\u240D\u2409b"},
      {"escape and the last C0 control", "/\x1B[31m\x1F", "/\u241B[31m\u241F"},
      {"DEL", "/a\x7F", "/a\u2421"},
      {"C1 controls", "/a\u0085b\u009F", "/a\uFFFDb\uFFFD"},
      {"characters that only look odd are kept", "/\u00A0\u00E9\u2400", "/\u00A0\u00E9\u2400"},
      {"bytes that are not UTF-8", "/a\xFF\xC2", "/a\uFFFD\uFFFD"},
      {"300 characters are shown whole", "/" + a299, "/" + a299},
      {"301 are cut to 300 and an ellipsis", "/" + a299 + "b", "/" + a299 + "\u2026"},
      {"a sign counts as one character", "\n" + a299 + "b", "\u240A" + a299 + "\u2026"},
      {"100 KB", "/" + std::string(100'000, 'a'), "/" + a299 + "\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_for_dialog(c.folder), c.shown) << c.name;
}

TEST(ConfirmationDialogs, AMissingWindowShowsNothingAndLowersTheFlag) {
  FakeDialogs f;
  f.window_exists = false;
  ASSERT_TRUE(raise_link_dialog_flag());
  show_open_elsewhere_prompt(open_elsewhere_prompt("gone", "zoommtg://m"), f.services);
  EXPECT_TRUE(f.shown.empty());
  EXPECT_FALSE(link_dialog_flag_raised());
}

TEST(OnFolderPicked, OpensTheFolderOrTheMainWindowWhenNothingIsOpen) {
  FakeDialogs f;
  on_folder_picked("/home/u/site", f.services);
  on_folder_picked(std::nullopt, f.services);
  f.windows_open = true;  // only Quick Ask open: a cancel does nothing
  on_folder_picked(std::nullopt, f.services);
  EXPECT_EQ(f.log, (std::vector<std::string>{"open folder /home/u/site", "main window"}));
}

TEST(OpenFolderPath, HandsTheFolderToItsOwnThreadAndReturnsAtOnce) {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<std::pair<std::string, std::thread::id>> seen;
  open_folder_path("/home/u/site", [&](std::string folder) {
    std::lock_guard lock(mutex);
    seen.emplace(folder, std::this_thread::get_id());
    done.notify_all();
  });
  std::unique_lock lock(mutex);
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(5), [&] { return seen.has_value(); }));
  EXPECT_EQ(seen->first, "/home/u/site");
  EXPECT_NE(seen->second, std::this_thread::get_id());
}

}  // namespace
}  // namespace corvantel::core
