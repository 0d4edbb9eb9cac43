#include "platform/desktop_entries.hpp"

#include <gtest/gtest.h>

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

TEST(DesktopEntries, SchemeHandlerAndLoginEntriesValidateAndTheSchemeResolvesToUs) {
  test::TempHome home;
  home.apply();  // before GLib reads and caches the user folders
  const std::filesystem::path program = home.root() / "odd $dir/corvantel-desktop";
  test::write_file(program, "#!/bin/sh\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);

  auto registered = register_scheme_handler(program, {"corvantel"});
  ASSERT_TRUE(registered) << registered.error();
  auto handler = home.data_home() / "applications" / kDesktopEntryName;
  auto entry = test::read_file(handler);
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/corvantel;\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find(" %u\n"), std::string::npos) << entry;

  auto validated = test::run_process({"desktop-file-validate", handler.string()}, home.environment(), 20s);
  EXPECT_EQ(validated.status.code, 0) << validated.out << validated.err;

  auto resolved = test::run_process({"gio", "mime", "x-scheme-handler/corvantel"}, home.environment(), 20s);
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

}  // namespace
}  // namespace corvantel::platform
