// A second start reaching the running shell's handler over the private session bus: the second
// process exits 0, and its folder, resolved against its own working folder, is opened; a sole
// link is handed to the deep-link handling and the windows are toggled.

#include "core/second_instance.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/launch_arguments.hpp"
#include "platform/main_thread.hpp"
#include "platform/single_instance.hpp"
#include "support/display.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace corvantel::core {
namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::string>;

constexpr const char* kTestName = "ai.tessmor.corvantel.Test.SecondStart";

TEST(SecondStart, TheRunningShellOpensTheFolderOfASecondStartFromAnotherWorkingFolder) {
  platform::bind_main_thread();
  Calls calls;
  SecondStartServices services;
  services.deep_link_schemes = {"corvantel"};
  services.deep_link = [&](const std::string& url) { calls.push_back("link " + url); };
  services.folder_arguments = desktop::folder_arguments;
  services.open_folder_path = [&](const std::string& folder) { calls.push_back("open " + folder); };
  services.toggle_windows = [&] { calls.push_back("toggle"); };
  ASSERT_EQ(platform::claim_single_instance(kTestName, {"/usr/bin/corvantel-desktop"}, "/",
                                            [&](auto args, auto cwd) { on_second_instance(args, cwd, services); }),
            platform::InstanceRole::Primary);

  test::TempHome tree;
  const auto second_folder = tree.root() / "elsewhere";
  std::filesystem::create_directories(second_folder / "project");
  const struct {
    const char* name;
    Calls args;
    Calls expected;
  } cases[] = {
      {"relative folder", {"project"}, {"open " + (second_folder / "project").string()}},
      {"sole link", {"corvantel://join?code=7"}, {"link corvantel://join?code=7", "toggle"}},
  };
  for (const auto& c : cases) {
    calls.clear();
    Calls argv = {CORVANTEL_INSTANCE_PROBE, kTestName, "/usr/bin/corvantel-desktop"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    test::TestProcess second(argv, {}, second_folder);
    ASSERT_TRUE(test::pump_until([&] { return calls.size() >= c.expected.size(); }, 20s))
        << c.name << ": " << second.stderr_text();
    const auto status = second.wait_for_exit(10s);
    ASSERT_TRUE(status) << c.name;
    EXPECT_EQ(status->code, 0) << c.name;
    EXPECT_EQ(second.stdout_text(), "Forwarded\n") << c.name;
    EXPECT_EQ(calls, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace corvantel::core
