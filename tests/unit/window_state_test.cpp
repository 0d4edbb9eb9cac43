#include "platform/window_state.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_home.hpp"

namespace corvantel::platform {
namespace {

TEST(WindowState, ReadsWhatItWroteAndNeverKeepsQuick) {
  test::TempHome home;
  auto file = home.config_home() / "ai.tessmor.corvantel" / kWindowStateFile;
  WindowStates states = {
      {"main", {1200, 800, 10, 20, false, false}},
      {"panel", {400, 300, std::nullopt, std::nullopt, true, false}},
      {"quick", {600, 120, 0, 0, false, false}},
  };
  ASSERT_TRUE(save_window_states(file, states));
  auto loaded = load_window_states(file);
  states.erase("quick");
  EXPECT_EQ(loaded, states);
  EXPECT_EQ(load_window_states(file.parent_path() / "missing"), WindowStates{});
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
}

TEST(WindowState, BadFilesAndEntriesAreSkippedNotFatal) {
  struct Case {
    const char* name;
    const char* text;
    std::size_t entries;
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"not json", "{main", 0},
      {"array", "[]", 0},
      {"entry not an object", R"({"main": 3})", 0},
      {"zero width", R"({"main": {"width": 0, "height": 10}})", 0},
      {"string size", R"({"main": {"width": "800", "height": 10}})", 0},
      {"huge size", R"({"main": {"width": 99999999999, "height": 10}})", 0},
      {"one good one bad", R"({"main": {"width": 800, "height": 600}, "x": {"width": -1, "height": 1}})", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_window_states(c.text).size(), c.entries) << c.name;

  // A file that cannot be read is no file of states at all, not an empty one.
  test::TempHome home;
  const auto fifo = home.root() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(load_window_states(fifo), std::nullopt);

  auto half_position = parse_window_states(R"({"main": {"width": 800, "height": 600, "x": 5}})");
  EXPECT_FALSE(half_position.at("main").x.has_value()) << "a position needs both coordinates";
}

}  // namespace
}  // namespace corvantel::platform
