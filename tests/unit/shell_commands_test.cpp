#include "core/shell_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace corvantel::core {
namespace {

// Shell state held by the fakes, and what the commands asked for.
struct FakeShell {
  CommandServices services;
  std::vector<std::string> recent{"/home/u/site", "/home/u/caf\xe9/"};
  MenuKeys stored_keys;
  bool company = false;
  bool first_run = true;
  int rebuilds = 0;
  std::vector<std::string> log;

  FakeShell() {
    services.recent_folders = [this] { return recent; };
    services.host_status = [](const std::string& label) -> std::optional<nlohmann::json> {
      if (label != "main") return std::nullopt;
      return nlohmann::json{{"folder", "/home/u/site"}, {"phase", "ready"}};
    };
    services.home_folder = [] { return std::optional<std::string>("/home/u"); };
    services.version = "1.2.3-beta.1";
    services.shortcut = [] { return std::string("Ctrl+Alt+Space"); };
    services.settings_theme = [] { return std::string("dark"); };
    services.swap_menu_keys = [this](MenuKeys keys) { return std::exchange(stored_keys, std::move(keys)); };
    services.exchange_company_words = [this](bool value) { return std::exchange(company, value); };
    services.rebuild_menu_bar = [this] { ++rebuilds; };
    services.take_installed_folder = [](const std::string&) { return std::optional<std::string>(); };
    services.send_page_event = [this](const std::string& label, const std::string& event, const std::string& detail) {
      log.push_back("event " + label + " " + event + " " + detail);
    };
    services.open_folder_path = [this](const std::string& folder) { log.push_back("open " + folder); };
    services.apply_appearance = [this](const std::string& theme) { log.push_back("appearance " + theme); };
    services.apply_language = [this](LanguageChoice choice) {
      log.push_back("language " + std::to_string(static_cast<int>(choice)));
    };
    services.set_window_title = [this](const std::string& window, const std::string& title) -> Result<void> {
      log.push_back("title " + window + " " + title);
      return {};
    };
    services.take_first_run = [this] { return std::exchange(first_run, false); };
    services.maximize_window = [this](const std::string& label) { log.push_back("maximize " + label); };
    services.reveal_in_file_manager = [this](const std::string& path) { log.push_back("reveal " + path); };
  }
};

TEST(PageState, AnswersTheWholePictureInItsKeyOrder) {
  FakeShell shell;
  EXPECT_EQ(page_state("main", shell.services).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
            R"({"status":{"folder":"/home/u/site","phase":"ready"},"recent":[{"name":"site","path":"/home/u/site"},)"
            R"({"name":"caf)" "\xEF\xBF\xBD" R"(","path":"/home/u/caf)" "\xEF\xBF\xBD" R"(/"}],"home":"/home/u",)"
            R"("version":"1.2.3-beta.1","shortcut":"Ctrl+Alt+Space","overlay":false,"language":"en","theme":"dark"})");

  shell.services.home_folder = [] { return std::optional<std::string>(); };
  auto before_host = page_state("quick", shell.services);
  EXPECT_TRUE(before_host["status"].is_null());
  EXPECT_TRUE(before_host["home"].is_null());
}

TEST(ShellCommands, ValueCommandsAcceptOnlyTheExactNames) {
  FakeShell shell;
  struct Case {
    const char* name;
    std::function<Result<Answer>()> run;
    std::optional<std::string> error;
  };
  auto& s = shell.services;
  const Case cases[] = {
      {"recent folder", [&] { return open_recent("/home/u/site", s); }, std::nullopt},
      {"recent folder plus a slash", [&] { return open_recent("/home/u/site/", s); }, "not a recent folder"},
      {"dark", [&] { return appearance_set("dark", s); }, std::nullopt},
      {"DARK", [&] { return appearance_set("DARK", s); }, "not an appearance"},
      {"es", [&] { return language_set("es", s); }, std::nullopt},
      {"EN", [&] { return language_set("EN", s); }, "not a language"},
      {"en-US", [&] { return language_set("en-US", s); }, "not a language"},
      {"system language", [&] { return language_set("system", s); }, std::nullopt},
  };
  for (const auto& c : cases) {
    auto result = c.run();
    if (c.error) {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(result) << c.name << ": " << result.error();
      EXPECT_TRUE(result->is_null()) << c.name;
    }
  }
  EXPECT_EQ(shell.log, (std::vector<std::string>{"open /home/u/site", "appearance dark", "language 5", "language 0"}));
}

TEST(MenuKeys, StoresOnlyHonouredIdsAndRebuildsOnlyOnAChange) {
  FakeShell shell;
  menu_keys({{"cmd:/fork", "Ctrl+F"}, {"quit", "Ctrl+Q"}, {"session:next", std::nullopt}, {"cmd:/", "x"},
             {"cmd:", "y"}, {"app:manage", "z"}, {"session:previous", "p"}},
            shell.services);
  EXPECT_EQ(shell.stored_keys, (MenuKeys{{"cmd:/fork", "Ctrl+F"}, {"session:next", std::nullopt}, {"cmd:/", "x"},
                                         {"app:manage", "z"}, {"session:previous", "p"}}));
  EXPECT_EQ(shell.rebuilds, 1);
  menu_keys(shell.stored_keys, shell.services);
  EXPECT_EQ(shell.rebuilds, 1) << "the same keys again";
  auto changed = shell.stored_keys;
  changed["cmd:/fork"] = "Ctrl+G";
  menu_keys(changed, shell.services);
  EXPECT_EQ(shell.rebuilds, 2) << "one accelerator changed";
  menu_keys({}, shell.services);
  EXPECT_TRUE(shell.stored_keys.empty());
  EXPECT_EQ(shell.rebuilds, 3);
}

TEST(MenuWords, RebuildsOnceForARepeatedValueAndHandsOverTheInstalledHostsFolder) {
  FakeShell shell;
  int takes = 0;
  shell.services.take_installed_folder = [&](const std::string&) {
    return ++takes == 1 ? std::optional<std::string>("/home/u/\"q\"") : std::nullopt;
  };
  menu_words(true, "main", shell.services);
  menu_words(true, "main", shell.services);
  EXPECT_EQ(shell.rebuilds, 1);
  EXPECT_EQ(shell.log, std::vector<std::string>{R"(event main corvantel:open-folder "/home/u/\"q\"")"});
}

TEST(WindowTitle, DropsControlCharactersAndKeepsAtMost200Characters) {
  struct Case {
    const char* name;
    std::string given;
    std::string expected;
  };
  const std::string two_fifty(250, 'a');
  std::string with_controls = "a\tb\nc";
  std::string wide;
  for (int i = 0; i < 210; ++i) wide += "\xC3\xA9";  // é, two bytes each
  const Case cases[] = {
      {"250 printable", two_fifty, std::string(200, 'a')},
      {"controls dropped and not counted", "\t" + std::string(199, 'b') + "\n\x7f" + "cd", std::string(199, 'b') + "c"},
      {"C1 controls", "x\xC2\x85y", "xy"},
      {"only controls", "\t\r\n\x01", "Corvantel"},
      {"empty", "", "Corvantel"},
      {"characters, not bytes", wide, wide.substr(0, 400)},
      {"embedded NUL dropped", std::string("a\0b", 3), "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_window_title(c.given), c.expected) << c.name;

  FakeShell shell;
  EXPECT_TRUE(window_title(with_controls, "main", shell.services));
  EXPECT_EQ(shell.log, std::vector<std::string>{"title main abc"});
  shell.services.set_window_title = [](const std::string&, const std::string&) -> Result<void> {
    return fail("window is gone");
  };
  auto refused = window_title("x", "main", shell.services);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "window is gone");
}

TEST(FirstRunWindow, MaximisesMainOnceAndIgnoresOtherWindows) {
  FakeShell shell;
  first_run_window("quick", shell.services);
  EXPECT_TRUE(shell.first_run) << "another window must not take the flag";
  first_run_window("main", shell.services);
  first_run_window("main", shell.services);
  EXPECT_EQ(shell.log, std::vector<std::string>{"maximize main"});
}

TEST(ShowLog, RevealsAnExistingLogOnly) {
  FakeShell shell;
  auto log = std::filesystem::temp_directory_path() / ("show-log-" + std::to_string(::getpid()) + ".log");
  std::ofstream(log) << "x";
  shell.services.host_log_path = [&](const std::string& label) -> std::optional<std::string> {
    if (label == "main") return log.string();
    if (label == "quick") return (log.string() + ".missing");
    return std::nullopt;
  };
  for (const char* label : {"main", "quick", "none"}) EXPECT_TRUE(show_log(label, shell.services).is_null());
  EXPECT_EQ(shell.log, std::vector<std::string>{"reveal " + log.string()});
  std::filesystem::remove(log);
}

}  // namespace
}  // namespace corvantel::core
