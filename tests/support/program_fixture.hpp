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
#include "support/screen_image.hpp"
#include "support/temp_home.hpp"

namespace corvantel::test {

// The colour of the fake service's page, and of the square mark_page_corner lays on its corner.
inline constexpr const char* kServicePageColour = "#1E7F3C";
inline constexpr const char* kPageCornerColour = "#0A0B0C";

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
  // Calls `command` from the app page: {"value": its value}, or {"error": text}.
  nlohmann::json invoke(const std::string& command, const nlohmann::json& args);
  // Returns once the app page has drawn two frames: what the window shows has settled.
  void settle();
  // Lays a 6 px square of kPageCornerColour (id "corner-marker", above the page's own content) on
  // the app page's top-left corner, once, and gives where the screen shows it; none when it is not
  // drawn within 30 s.
  std::optional<Box> mark_page_corner();

  TempHome home;
  FakeServiceTree tree;
  // The program's environment: the HOME above on an X11 session.
  std::map<std::string, std::string> env;
  std::unique_ptr<TestProcess> shell;
};

}  // namespace corvantel::test
