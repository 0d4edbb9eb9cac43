// The single-instance facility on the test's private session bus.

#include "platform/single_instance.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/main_thread.hpp"
#include "support/display.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace corvantel::platform {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTestName = "ai.tessmor.corvantel.Test.SingleInstance";

TEST(SingleInstance, ASecondStartHandsItsArgumentsAndFolderToTheOwner) {
  bind_main_thread();
  std::vector<std::vector<std::string>> received_args;
  std::vector<std::string> received_cwd;
  auto role = claim_single_instance(kTestName, {"/usr/bin/first"}, "/", [&](auto args, auto cwd) {
    EXPECT_TRUE(is_main_thread());
    received_args.push_back(std::move(args));
    received_cwd.push_back(std::move(cwd));
  });
  ASSERT_EQ(role, InstanceRole::Primary);

  test::TempHome tree;
  // A folder name that is not UTF-8 must arrive byte for byte.
  const std::string odd = "caf\xe9";
  test::TestProcess second({CORVANTEL_INSTANCE_PROBE, kTestName, "/usr/bin/corvantel-desktop", "project", odd},
                           {}, tree.root());
  ASSERT_TRUE(test::pump_until([&] { return !received_args.empty(); }, 20s)) << second.stderr_text();
  auto status = second.wait_for_exit(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(second.stdout_text(), "Forwarded\n");
  EXPECT_EQ(received_args[0], (std::vector<std::string>{"/usr/bin/corvantel-desktop", "project", odd}));
  EXPECT_EQ(received_cwd[0], tree.root().string());
}

TEST(SingleInstance, WithoutASessionBusTheProgramRunsStandaloneAndSaysWhy) {
  auto result = test::run_process({CORVANTEL_INSTANCE_PROBE, kTestName, "x"},
                                  {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}}, 20s);
  EXPECT_EQ(result.status.code, 0);
  EXPECT_EQ(result.out, "Standalone\n");
  EXPECT_NE(result.err.find("no session bus"), std::string::npos) << result.err;
}

TEST(SingleInstance, TheFirstStartOnAFreshBusOwnsTheName) {
  auto result = test::run_process({CORVANTEL_INSTANCE_PROBE, kTestName, "x"}, {}, 20s);
  EXPECT_EQ(result.out, "Primary\n") << result.err;
}

}  // namespace
}  // namespace corvantel::platform
