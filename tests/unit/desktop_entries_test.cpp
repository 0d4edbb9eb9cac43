#include "platform/desktop_entries.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "platform/paths.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace corvantel::platform {
namespace {

using namespace std::chrono_literals;

TEST(DesktopEntries, ExecArgumentsAreQuotedForTheDesktopAndTheKeyFile) {
  struct Case {
    const char* name;
    std::string argument;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", "/usr/bin/corvantel-desktop", R"("/usr/bin/corvantel-desktop")"},
      {"space", "/opt/my apps/corvantel", R"("/opt/my apps/corvantel")"},
      {"dollar and backtick", "/opt/$x`y`", R"("/opt/\\$x\\`y\\`")"},
      {"double quote", "/opt/a\"b", R"("/opt/a\\"b")"},
      {"backslash", "/opt/a\\b", R"("/opt/a\\\\b")"},
      {"percent is not a field code", "/opt/100%u", R"("/opt/100%%u")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_exec_argument(c.argument), c.expected) << c.name;
}

// The data folders of a system with nothing of ours installed or, with `installed`, with the
// packaged entry in a folder of its own ahead of the system's and a program of the entry's name on
// the search path (GLib takes an entry whose program it cannot find for no application). Set in
// this process for the test's life.
class DataFolders {
 public:
  DataFolders(const test::TempHome& home, bool installed) {
    for (const char* name : {"XDG_DATA_DIRS", "PATH"}) {
      if (const char* old = std::getenv(name)) old_[name] = old;
    }
    const auto share = home.root() / "system/share";
    std::filesystem::create_directories(share / "applications");
    env_["XDG_DATA_DIRS"] = share.string() + ":/usr/share";
    if (installed) {
      std::filesystem::copy_file(std::filesystem::path(CORVANTEL_SOURCE_DIR) / "packaging" / kDesktopEntryName,
                                 share / "applications" / kDesktopEntryName);
      const auto bin = home.root() / "system/bin";
      test::write_file(bin / "corvantel-desktop", "#!/bin/sh\n");
      std::filesystem::permissions(bin / "corvantel-desktop", std::filesystem::perms::owner_all);
      env_["PATH"] = bin.string() + ":" + old_["PATH"];
    }
    for (const auto& [name, value] : env_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  ~DataFolders() {
    for (const auto& [name, value] : env_) {
      if (old_.contains(name)) ::setenv(name.c_str(), old_[name].c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  std::map<std::string, std::string> with(std::map<std::string, std::string> env) const {
    env.insert(env_.begin(), env_.end());
    return env;
  }

 private:
  std::map<std::string, std::string> old_;
  std::map<std::string, std::string> env_;
};

TEST(DesktopEntries, SchemeHandlerAndLoginEntriesValidateAndTheSchemeResolvesToUs) {
  test::TempHome home;
  home.apply();  // before GLib reads and caches the user folders
  DataFolders data(home, false);
  const std::filesystem::path program = home.root() / "odd $dir/corvantel-desktop";
  test::write_file(program, "#!/bin/sh\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);

  ASSERT_FALSE(installed_entry()) << "no package installed in this test's data folders";
  auto registered = register_scheme_handler(program, {"corvantel"});
  ASSERT_TRUE(registered) << registered.error();
  auto handler = home.data_home() / "applications" / kDesktopEntryName;
  auto entry = test::read_file(handler);
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/corvantel;\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find(" %u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nStartupWMClass=ai.tessmor.corvantel\n"), std::string::npos) << "names the windows' class";

  auto validated = test::run_process({"desktop-file-validate", handler.string()}, home.environment(), 20s);
  EXPECT_EQ(validated.status.code, 0) << validated.out << validated.err;

  auto resolved = test::run_process({"gio", "mime", "x-scheme-handler/corvantel"}, data.with(home.environment()), 20s);
  EXPECT_NE(resolved.out.find(std::string(": ") + kDesktopEntryName), std::string::npos) << resolved.out << resolved.err;

  EXPECT_EQ(login_entry_enabled(), false);
  ASSERT_TRUE(enable_login_entry(program));
  EXPECT_EQ(login_entry_enabled(), true);
  auto login = home.config_home() / "autostart" / kDesktopEntryName;
  EXPECT_NE(test::read_file(login).find(" --at-login\n"), std::string::npos);
  auto login_valid = test::run_process({"desktop-file-validate", login.string()}, home.environment(), 20s);
  EXPECT_EQ(login_valid.status.code, 0) << login_valid.out << login_valid.err;
  ASSERT_TRUE(disable_login_entry());
  EXPECT_EQ(login_entry_enabled(), false);
  EXPECT_TRUE(disable_login_entry()) << "disabling an absent entry is not an error";
}

TEST(DesktopEntries, WithThePackageInstalledItsEntryHandlesTheLinksAndNoUserEntryHidesIt) {
  test::TempHome home;
  home.apply();  // before GLib reads and caches the user folders
  DataFolders data(home, true);
  const auto installed = installed_entry();
  ASSERT_TRUE(installed);
  EXPECT_EQ(*installed, home.root() / "system/share/applications" / kDesktopEntryName);

  // The packaged entry is the application the windows and the launcher badge name.
  const std::string packaged = test::read_file(*installed);
  EXPECT_NE(packaged.find("\nStartupWMClass=" + std::string(kAppIdentifier) + "\n"), std::string::npos) << packaged;
  EXPECT_NE(packaged.find("\nMimeType=x-scheme-handler/corvantel;\n"), std::string::npos) << packaged;
  EXPECT_EQ(packaged.find("NoDisplay"), std::string::npos) << "shown in the menus";

  // A scheme-handler entry an earlier start wrote, before the package came, goes; one the user
  // made with the same id stays.
  const auto user_entry = home.data_home() / "applications" / kDesktopEntryName;
  const std::string users_own = "[Desktop Entry]\nType=Application\nName=My Corvantel\nExec=corvantel-desktop --x %u\n";
  const struct {
    const char* name;
    std::string before;
    bool kept;
  } cases[] = {
      {"none before", "", false},
      {"one this shell wrote", scheme_handler_entry("/opt/old/corvantel-desktop", {"corvantel"}), false},
      {"one the user made", users_own, true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(user_entry);
    if (!c.before.empty()) test::write_file(user_entry, c.before);
    auto registered = register_scheme_handler("/usr/bin/corvantel-desktop", {"corvantel"});
    ASSERT_TRUE(registered) << c.name << ": " << registered.error();
    EXPECT_EQ(std::filesystem::exists(user_entry), c.kept) << c.name;
    if (c.kept) {
      EXPECT_EQ(test::read_file(user_entry), c.before) << c.name;
    }
  }

  std::filesystem::remove(user_entry);
  auto resolved = test::run_process({"gio", "mime", "x-scheme-handler/corvantel"}, data.with(home.environment()), 20s);
  EXPECT_NE(resolved.out.find(std::string(": ") + kDesktopEntryName), std::string::npos) << resolved.out << resolved.err;
}

}  // namespace
}  // namespace corvantel::platform
