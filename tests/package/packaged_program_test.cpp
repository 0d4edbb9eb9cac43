// The program of a built .deb, unpacked, run as a user would under the test display: run by
// deb_package_test.sh, which builds the package with a throwaway updater key and a release
// server at a fixed loopback port, and passes
//   CORVANTEL_PACKAGE_ROOT     the unpacked package (…/usr/bin/corvantel-desktop)
//   CORVANTEL_PACKAGE_VERSION  the package's version, as dpkg reads it
//   CORVANTEL_PACKAGE_FEED     the release server's address compiled into it

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/desktop_entry.hpp"
#include "support/display.hpp"
#include "support/launcher_badge.hpp"
#include "support/loopback_http_server.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace corvantel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string required(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') throw std::runtime_error(std::string(name) + " is not set");
  return value;
}

std::uint16_t port_of(const std::string& address) {
  return static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
}

TEST(PackagedProgram, IsOneApplicationToTheDesktopAndItsMenuChecksForUpdatesAsThePackagesVersion) {
  const fs::path root = required("CORVANTEL_PACKAGE_ROOT");
  const std::string version = required("CORVANTEL_PACKAGE_VERSION");
  const std::string feed = required("CORVANTEL_PACKAGE_FEED");
  std::vector<fs::path> entries;
  for (const auto& file : fs::directory_iterator(root / "usr/share/applications")) entries.push_back(file.path());
  ASSERT_EQ(entries.size(), 1u);
  const std::string entry_name = entries[0].filename().string();
  const std::string wm_class_name = test::desktop_entry_value(test::read_file(entries[0]), "StartupWMClass");

  test::LoopbackHttpServer server(port_of(feed));
  server.answer("/releases/latest.json", test::HttpAnswer::with_status(204, "No Content"));
  test::TempHome home;
  // Only the menu looks for updates: the background watch stays off.
  test::write_file(home.config_home() / "ai.tessmor.corvantel/settings.json", R"({"checkForUpdates": false})");
  auto env = home.environment();
  env["XDG_SESSION_TYPE"] = "x11";
  env["XDG_DATA_DIRS"] = (root / "usr/share").string() + ":/usr/share";
  // The entry starts the program by name, from the search path, as from /usr/bin once installed.
  env["PATH"] = (root / "usr/bin").string() + ":" + std::getenv("PATH");

  test::LauncherBadgeUpdates badge;
  ASSERT_TRUE(badge.connected());
  test::TestProcess shell({(root / "usr/bin/corvantel-desktop").string()}, env);
  std::string window;
  ASSERT_TRUE(test::wait_until([&] { return !(window = test::find_visible_window("^Corvantel$")).empty(); }, 60s))
      << shell.stderr_text();

  // The windows, the launcher badge and the link handler all name the packaged entry.
  ASSERT_TRUE(test::pump_until([&] { return !badge.seen().empty(); }, 20s)) << "the window set the badge";
  EXPECT_TRUE(badge.seen().front().starts_with("('application://" + entry_name + "', ")) << badge.seen().front();
  const auto wm_class = test::run_process({"xprop", "-id", window, "WM_CLASS"});
  EXPECT_EQ(wm_class.out, "WM_CLASS(STRING) = \"" + wm_class_name + "\", \"" + wm_class_name + "\"\n") << wm_class.err;
  EXPECT_FALSE(fs::exists(home.data_home() / "applications" / entry_name)) << "no user entry hides the packaged one";
  const auto handler = test::run_process({"gio", "mime", "x-scheme-handler/corvantel"}, env);
  EXPECT_NE(handler.out.find(": " + entry_name + "\n"), std::string::npos) << handler.out << handler.err;
  EXPECT_TRUE(server.requests().empty()) << "checkForUpdates is off: nothing looked for updates at the start";

  // "Check for Updates…", the second item of the first menu, is enabled: the package has a key.
  ASSERT_EQ(test::run_process({"xdotool", "windowfocus", "--sync", window}).status.code, 0);
  for (const char* key : {"F10", "Down", "Down", "Return"}) {
    ASSERT_EQ(test::run_process({"xdotool", "key", "--clearmodifiers", key}).status.code, 0) << key;
  }
  ASSERT_TRUE(test::wait_until([&] { return !test::find_visible_window("^No Update Available$").empty(); }, 60s))
      << shell.stderr_text();
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/releases/latest.json");
  EXPECT_EQ(requests[0].headers.at("user-agent"), "corvantel-desktop/" + version) << "the program is the package's version";
  EXPECT_NE(shell.stderr_text().find("Up to date: " + version + " is the newest at " + feed + "/releases/latest.json"),
            std::string::npos)
      << shell.stderr_text();
}

}  // namespace
}  // namespace corvantel
