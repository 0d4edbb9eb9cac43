#pragma once
// The real program installed beside the fake agent service, with a HOME of its own, for tests
// that start it as a user would. The service serves its page and announces it.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fake_service_tree.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace corvantel::test {

class ProgramFixture : public testing::Test {
 protected:
  void SetUp() override;
  // Ends the program started with start_shell, if any, as the session would (SIGTERM).
  void TearDown() override;

  // Starts the program installed in the tree with `args` and `env`, as `shell`.
  void start_shell(const std::vector<std::string>& args);
  // With the plan line "driver": runs `script` in the app page and gives {"ok":…,"value":…}, or {}
  // when no answer came within `timeout`, at once when the program has ended.
  nlohmann::json page(const std::string& script, std::chrono::milliseconds timeout = std::chrono::seconds(60));

  TempHome home;
  FakeServiceTree tree;
  // The program's environment: the HOME above on an X11 session.
  std::map<std::string, std::string> env;
  std::unique_ptr<TestProcess> shell;
};

}  // namespace corvantel::test
