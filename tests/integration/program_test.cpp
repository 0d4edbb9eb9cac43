// The real program with the fake agent service installed beside it: a folder on the command line
// becomes a window on the service's page, and a second start hands its folder to the first.

#include <gtest/gtest.h>
#include <signal.h>

#include "support/process.hpp"
#include "support/program_fixture.hpp"
#include "support/temp_home.hpp"

namespace corvantel {
namespace {

using namespace std::chrono_literals;

constexpr const char* kServicePageGreen = "#1E7F3C";

class ProgramTest : public test::ProgramFixture {
 protected:
  bool service_page_shown(const std::string& name) {
    auto shot = test::screenshot(name);
    return !shot.empty() && test::pixel_colour(shot, 640, 420) == kServicePageGreen;
  }
};

TEST_F(ProgramTest, AFolderArgumentOpensMainOnTheServicesPageAndTheSecondStartHandsItsFolderOver) {
  const auto first = tree.folder("first");
  test::TestProcess shell({tree.shell_program().string(), first.string()}, env);

  ASSERT_TRUE(tree.wait_for(1, "port", std::nullopt, 30s)) << shell.stderr_text();
  auto record = tree.record(1);
  EXPECT_EQ(record.first("cwd"), first.string());
  auto argv = record.all("argv");
  ASSERT_GE(argv.size(), 6u) << record.summary();
  EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.begin() + 4),
            (std::vector<std::string>{"app", "--no-open", "--edit"}));
  EXPECT_EQ(argv[4], "--port");
  EXPECT_TRUE(record.has("env", "CORVANTEL_DESKTOP=1"));
  EXPECT_TRUE(record.has("env", "CORVANTEL_LANGUAGE=en"));

  // The window leaves the status page for the service's own page.
  ASSERT_TRUE(tree.wait_for(1, "http", "GET / HTTP/1.1", 30s)) << shell.stderr_text();
  ASSERT_TRUE(test::wait_until([&] { return service_page_shown("program-service-page"); }, 30s))
      << shell.stderr_text();

  // A second start from another working folder hands its (relative) folder to the running shell,
  // whose page hears it as an event, and ends.
  const auto other = tree.folder("elsewhere");
  std::filesystem::create_directories(other / "second");
  auto second = test::TestProcess({tree.shell_program().string(), "second"}, env, other);
  auto ended = second.wait_for_exit(30s);
  ASSERT_TRUE(ended.has_value()) << second.stderr_text();
  EXPECT_EQ(ended->code, 0) << second.stderr_text();
  const std::string expected = test::page_report("/open-folder", (other / "second").string());
  EXPECT_TRUE(tree.wait_for(1, "http", expected, 30s)) << tree.record(1).summary();
  EXPECT_EQ(tree.runs(), 1) << "the folder goes to the existing window, not to a new service";

  shell.send_signal(SIGTERM);
  auto status = shell.wait_for_exit(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
  // Shutdown stopped the service: "Stop:" and SIGTERM go out together, and either may be the one
  // the service records before it ends.
  EXPECT_TRUE(test::wait_until(
      [&] {
        auto r = tree.record(1);
        return r.has("control", "Stop:") || r.has("signal", "TERM");
      },
      10s))
      << tree.record(1).summary();
  EXPECT_TRUE(test::wait_until([&] { return test::process_ended(tree.record(1).pid()); }, 10s));
}

}  // namespace
}  // namespace corvantel

namespace corvantel {
namespace {

using namespace std::chrono_literals;

// Setup's background problems are one English line each on stderr, and the shell still starts.
TEST(ProgramSetup, AShortcutThatCannotBeUsedAndControlTwiceOnWaylandEachPrintTheirLine) {
  test::TempHome home;
  test::write_file(home.config_home() / "ai.tessmor.corvantel/settings.json",
                   R"({"globalShortcut": "Hyper+Space", "quickAsk": "  ", "quickAskDoubleControl": true})");
  auto env = home.environment();
  env["WAYLAND_DISPLAY"] = "wayland-test";  // the test display is still X11 (GDK_BACKEND)
  test::TestProcess shell({CORVANTEL_BINARY}, env);
  ASSERT_TRUE(test::wait_until(
      [&] { return shell.stderr_text().find("Control twice does not open Quick Ask") != std::string::npos; }, 30s))
      << shell.stderr_text();
  const auto err = shell.stderr_text();
  EXPECT_NE(err.find("Could not use the shortcut Hyper+Space: unknown modifier \"Hyper\"\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Control twice does not open Quick Ask on Wayland, which shows no app the keys; the quickAsk "
                     "shortcut does\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("quick ask shortcut"), std::string::npos) << "a blank quickAsk registers nothing, silently";
  shell.send_signal(SIGTERM);
  auto status = shell.wait_for_exit(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
}

}  // namespace
}  // namespace corvantel
