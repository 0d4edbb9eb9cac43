// settings.json over a real temporary config folder: the strict reader, the fresh file, saves
// that keep what they do not know and never destroy a file they cannot read, and the folder
// helpers with their different environment rules.

#include "core/settings.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "support/temp_home.hpp"

namespace corvantel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFreshFile =
    "{\n"
    "  \"globalShortcut\": \"Alt+Shift+Space\",\n"
    "  \"quickAsk\": \"Ctrl+Alt+Space\",\n"
    "  \"quickAskDoubleControl\": true,\n"
    "  \"tray\": true,\n"
    "  \"checkForUpdates\": true,\n"
    "  \"reopenFolders\": true,\n"
    "  \"restartOnCrash\": true,\n"
    "  \"hideOnClose\": true,\n"
    "  \"launchAtLogin\": true,\n"
    "  \"theme\": \"system\",\n"
    "  \"language\": \"system\",\n"
    "  \"recordMeetings\": false,\n"
    "  \"meetingsFolder\": \"\"\n"
    "}\n";

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override { home_.apply(); }
  fs::path settings_path() const { return home_.config_home() / "ai.tessmor.corvantel" / "settings.json"; }
  void write(const std::string& text) const { test::write_file(settings_path(), text); }

  test::TempHome home_;
};

Settings with(void (*change)(Settings&)) {
  Settings s = default_settings();
  change(s);
  return s;
}

TEST_F(SettingsFile, LoadIsAllOrNothingAndNeverTouchesTheFile) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // none: no file at all
    Settings expected;
    std::string error_part;  // empty: no stderr at all
  };
  const Case cases[] = {
      {"no file", std::nullopt, default_settings(), ""},
      {"empty file", "", default_settings(), "unexpected end of input at line 1 column 1"},
      {"only spaces", "  \n ", default_settings(), "unexpected end of input at line 2 column 2"},
      {"theme alone", R"({"theme": "dark"})", with([](Settings& s) { s.theme = Theme::Dark; }), ""},
      {"theme names are case-sensitive", R"({"tray": false, "theme": "Dark"})", default_settings(),
       "unknown theme `Dark`, expected `system`, `light` or `dark` at line 1 column 26"},
      {"unknown language", R"({"language": "fr"})", default_settings(), "unknown language `fr`"},
      {"repeated key", "{\"tray\": false,\n \"tray\": true}", default_settings(),
       "duplicate field `tray` at line 2 column 2"},
      {"number for a boolean", R"({"tray": 0})", default_settings(), "expected a boolean at line 1 column 10"},
      {"null for a text", R"({"quickAsk": null})", default_settings(), "expected a string"},
      {"unknown key is skipped with its value", R"({"tray": false, "future": [1, {"a": [true, null]}], "Tray": 3})",
       with([](Settings& s) { s.tray = false; }), ""},
      {"unknown key with a broken value", R"({"future": [1, }, "tray": false})", default_settings(),
       "expected a value at line 1 column 16"},
      {"trailing text", "{\"tray\": false} x", default_settings(), "trailing characters at line 1 column 17"},
      {"top-level string", "\"dark\"", default_settings(), "expected an object"},
      {"array form with missing trailing values", R"(["Ctrl+K", "Ctrl+J", false])", with([](Settings& s) {
         s.global_shortcut = "Ctrl+K";
         s.quick_ask = "Ctrl+J";
         s.quick_ask_double_control = false;
       }),
       ""},
      {"array of fourteen values",
       R"(["", "", true, true, true, true, true, true, true, "system", "system", false, "", 1])", default_settings(),
       "more than 13 values"},
      {"non-ASCII text kept", R"({"meetingsFolder": "/home/ü/会議"})",
       with([](Settings& s) { s.meetings_folder = "/home/ü/会議"; }), ""},
      {"not UTF-8 reads as missing", "{\"meetingsFolder\": \"\xff\"}", default_settings(), ""},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove_all(settings_path(), ec);
    if (c.file) write(*c.file);
    ::testing::internal::CaptureStderr();
    const Settings loaded = load_settings();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, c.expected) << c.name;
    if (c.error_part.empty()) {
      EXPECT_EQ(err, "") << c.name;
    } else {
      EXPECT_TRUE(err.starts_with("Ignoring settings.json: ")) << c.name << ": " << err;
      EXPECT_NE(err.find(c.error_part), std::string::npos) << c.name << ": " << err;
      EXPECT_TRUE(err.ends_with("\n") && err.find('\n') == err.size() - 1) << c.name << ": one line";
    }
    if (c.file)
      EXPECT_EQ(test::read_file(settings_path()), *c.file) << c.name << ": file changed";
    else
      EXPECT_FALSE(fs::exists(settings_path())) << c.name << ": load created a file";
  }
}

TEST_F(SettingsFile, AFolderInPlaceOfTheFileGivesTheDefaultsSilently) {
  fs::create_directories(settings_path());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(load_settings(), default_settings());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(SettingsFile, EnsureWritesTheFreshFileOnceAndOnlyWhenNothingIsThere) {
  auto path = ensure_settings_file();
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, settings_path());
  EXPECT_EQ(test::read_file(*path), kFreshFile);
  EXPECT_EQ(settings_file_text(default_settings()), kFreshFile);

  write("");  // even an empty file is left alone
  EXPECT_EQ(ensure_settings_file(), settings_path());
  EXPECT_EQ(test::read_file(settings_path()), "");
}

TEST_F(SettingsFile, EnsureGivesNoneWhenTheFolderCannotBeMade) {
  // A file where the config folder should be.
  fs::remove_all(home_.config_home() / "ai.tessmor.corvantel");
  test::write_file(home_.config_home() / "ai.tessmor.corvantel", "x");
  EXPECT_FALSE(ensure_settings_file());
}

TEST_F(SettingsFile, SaveRewritesSortedKeepsUnknownKeysAndNeverDestroysAFile) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    const char* key;
    json::Value value;
    std::optional<std::string> expected;  // none: file unchanged
    std::string error;
  };
  const std::string sorted_defaults_with_dark_theme =
      "{\n"
      "  \"checkForUpdates\": true,\n"
      "  \"globalShortcut\": \"Alt+Shift+Space\",\n"
      "  \"hideOnClose\": true,\n"
      "  \"language\": \"system\",\n"
      "  \"launchAtLogin\": true,\n"
      "  \"meetingsFolder\": \"\",\n"
      "  \"quickAsk\": \"Ctrl+Alt+Space\",\n"
      "  \"quickAskDoubleControl\": true,\n"
      "  \"recordMeetings\": false,\n"
      "  \"reopenFolders\": true,\n"
      "  \"restartOnCrash\": true,\n"
      "  \"theme\": \"dark\",\n"
      "  \"tray\": true\n"
      "}\n";
  const Case cases[] = {
      {"no file: defaults first, then all keys sorted", std::nullopt, "theme", json::Value::from_string("dark"),
       sorted_defaults_with_dark_theme, ""},
      {"blank file holds only the saved key", " \n", "tray", json::Value::from_bool(false), "{\n  \"tray\": false\n}\n",
       ""},
      {"unknown keys kept as read, byte order",
       R"({"tray":true,"Zeta":[],"future":{"n":1.50e3,"list":[1,"\u00e9\n",{}]},"b":null})", "tray",
       json::Value::from_bool(false),
       "{\n"
       "  \"Zeta\": [],\n"
       "  \"b\": null,\n"
       "  \"future\": {\n"
       "    \"n\": 1.50e3,\n"
       "    \"list\": [\n"
       "      1,\n"
       "      \"é\\n\",\n"
       "      {}\n"
       "    ]\n"
       "  },\n"
       "  \"tray\": false\n"
       "}\n",
       ""},
      {"a bad value does not stop a save", R"({"theme": "Dark", "tray": 0})", "language",
       json::Value::from_string("ko"), "{\n  \"language\": \"ko\",\n  \"theme\": \"Dark\",\n  \"tray\": 0\n}\n", ""},
      {"top-level array", "[true]", "theme", json::Value::from_string("dark"), std::nullopt,
       "Not saving theme: settings.json is not a JSON object\n"},
      {"not JSON", "theme = dark\n", "theme", json::Value::from_string("dark"), std::nullopt,
       "Not saving theme: settings.json is not a JSON object\n"},
      {"not UTF-8", "{\"meetingsFolder\": \"\xff\"}", "tray", json::Value::from_bool(true), std::nullopt,
       "Not saving tray: settings.json cannot be read (invalid UTF-8)\n"},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove_all(settings_path(), ec);
    if (c.file) write(*c.file);
    ::testing::internal::CaptureStderr();
    save_setting(c.key, c.value);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.error) << c.name;
    EXPECT_EQ(test::read_file(settings_path()), c.expected ? *c.expected : *c.file) << c.name;
  }
}

TEST_F(SettingsFile, SaveOverAFolderReportsTheWriteError) {
  fs::create_directories(settings_path());
  ::testing::internal::CaptureStderr();
  save_setting("theme", json::Value::from_string("dark"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Could not save theme in settings.json: Is a directory\n");
  EXPECT_TRUE(fs::is_directory(settings_path()));
  EXPECT_TRUE(fs::is_empty(settings_path()));
  // The temporary file is gone again.
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(settings_path().parent_path())) {
    beside.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(beside, std::vector<std::string>{"settings.json"});
}

TEST_F(SettingsFile, SaveKeepsTheFileModeAndALinkedFileStaysALink) {
  const fs::path real = home_.root() / "dotfiles" / "settings.json";
  test::write_file(real, R"({"tray": true})");
  ::chmod(real.c_str(), 0600);
  fs::create_directories(settings_path().parent_path());
  fs::create_symlink(real, settings_path());

  save_setting("tray", json::Value::from_bool(false));

  EXPECT_TRUE(fs::is_symlink(settings_path()));
  EXPECT_EQ(test::read_file(real), "{\n  \"tray\": false\n}\n");
  struct stat status {};
  ASSERT_EQ(::stat(real.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // No temporary file is left beside it.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(real.parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(SettingsFile, OverlappingSavesLoseNoKey) {
  write("{}");
  const char* keys[] = {"globalShortcut", "quickAsk", "tray", "theme", "language", "meetingsFolder", "a", "b"};
  std::vector<std::thread> savers;
  for (const char* key : keys) {
    savers.emplace_back([key] {
      for (int round = 0; round < 20; ++round) save_setting(key, json::Value::from_string(std::to_string(round)));
    });
  }
  for (auto& t : savers) t.join();
  auto saved = json::parse(test::read_file(settings_path()), 8);
  ASSERT_TRUE(saved) << saved.error();
  for (const char* key : keys) {
    const json::Value* value = saved->member(key);
    ASSERT_NE(value, nullptr) << key;
    EXPECT_EQ(value->text, "19") << key;
  }
}

struct EnvCase {
  const char* name;
  const char* home;
  const char* xdg_config;
  std::optional<std::string> config_file;
  std::optional<std::string> home_folder;
  std::optional<std::string> product_config;
};

TEST(ConfigFolders, FollowTheirOwnEnvironmentRules) {
  test::TempHome guard;
  guard.apply();  // restores the environment afterwards
  // Without HOME the user database's home stands in for the config folder only.
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  const std::optional<std::string> db_config =
      std::string(user->pw_dir) + "/.config/ai.tessmor.corvantel/settings.json";
  const EnvCase cases[] = {
      {"absolute XDG", "/h", "/c", "/c/ai.tessmor.corvantel/settings.json", "/h", "/c/corvantel"},
      {"no XDG", "/h", nullptr, "/h/.config/ai.tessmor.corvantel/settings.json", "/h", "/h/.config/corvantel"},
      // A relative XDG_CONFIG_HOME is not a config folder for the window shell, but the product
      // folder takes it as it is.
      {"relative XDG", "/h", "rel/cfg", "/h/.config/ai.tessmor.corvantel/settings.json", "/h", "rel/cfg/corvantel"},
      {"blank XDG", "/h", "  ", "/h/.config/ai.tessmor.corvantel/settings.json", "/h", "/h/.config/corvantel"},
      {"XDG with spaces around is taken unchanged", "/h", " /c ", "/h/.config/ai.tessmor.corvantel/settings.json", "/h",
       " /c /corvantel"},
      {"empty HOME", "", nullptr, db_config, std::nullopt, std::nullopt},
      {"no HOME", nullptr, nullptr, db_config, std::nullopt, std::nullopt},
      {"no HOME, absolute XDG", nullptr, "/c", "/c/ai.tessmor.corvantel/settings.json", std::nullopt, "/c/corvantel"},
  };
  auto text = [](const std::optional<fs::path>& p) { return p ? std::optional(p->string()) : std::nullopt; };
  for (const auto& c : cases) {
    if (c.home)
      ::setenv("HOME", c.home, 1);
    else
      ::unsetenv("HOME");
    if (c.xdg_config)
      ::setenv("XDG_CONFIG_HOME", c.xdg_config, 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(text(config_file_path("settings.json")), c.config_file) << c.name;
    EXPECT_EQ(text(home_folder()), c.home_folder) << c.name;
    EXPECT_EQ(text(product_folder("XDG_CONFIG_HOME", ".config", home_folder())), c.product_config) << c.name;
  }
}

TEST(ListFolder, GivesNamesEmptyForAMissingFolderAndNoneWhenItCannotBeOpened) {
  test::TempHome home;
  const fs::path folder = home.root() / "list";
  test::write_file(folder / "a.txt", "");
  test::write_file(folder / "sub" / "x", "");
  test::write_file(folder / "caf\xe9", "");  // Latin-1 name, not UTF-8

  auto names = list_folder(folder);
  ASSERT_TRUE(names);
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"a.txt", "caf\xef\xbf\xbd", "sub"}));

  auto missing = list_folder(home.root() / "missing");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->empty());
  EXPECT_FALSE(list_folder(folder / "a.txt"));  // not a folder
}

}  // namespace
}  // namespace corvantel
