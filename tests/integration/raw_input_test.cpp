// Raw XInput 2 events of the test display, read over our own XCB connection while xdotool types.

#include "platform/raw_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/process.hpp"

namespace corvantel::platform {
namespace {

using namespace std::chrono_literals;

struct Seen {
  std::mutex lock;
  std::vector<RawInput> events;

  std::vector<RawInput> copy() {
    std::lock_guard guard(lock);
    return events;
  }
};

std::string describe(const std::vector<RawInput>& events) {
  std::string out;
  for (const auto& e : events) {
    out += e.kind == RawInput::Kind::KeyPress ? "press" : e.kind == RawInput::Kind::KeyRelease ? "release" : "button";
    if (e.kind != RawInput::Kind::ButtonPress) out += (e.control ? "(control " : "(other ") + std::to_string(e.keycode) + ")";
    out += ' ';
  }
  return out;
}

TEST(RawInput, KeysAndButtonsOfTheWholeDisplayArriveMarkedControlOrNot) {
  // The listener blocks for the life of the process, as in the shell; it shares only `seen`.
  auto seen = std::make_shared<Seen>();
  auto failure = std::make_shared<std::string>();
  std::thread([seen, failure] {
    *failure = listen_for_raw_input([seen](const RawInput& event) {
      std::lock_guard guard(seen->lock);
      seen->events.push_back(event);
    });
  }).detach();

  // Until the selection is in place nothing is seen: tap a harmless key until something arrives.
  ASSERT_TRUE(test::wait_until(
      [&] {
        test::run_process({"xdotool", "key", "shift"});
        return !seen->copy().empty();
      },
      20s))
      << *failure;
  { std::lock_guard guard(seen->lock); seen->events.clear(); }

  // xdotool also presses Left Control around a Right Control of its own, so Right Control comes
  // last among the keys.
  ASSERT_EQ(test::run_process({"xdotool", "keydown", "Control_L", "keyup", "Control_L", "key", "c", "keydown",
                               "Control_R", "keyup", "Control_R", "click", "1"})
                .status.code,
            0);
  ASSERT_TRUE(test::wait_until(
      [&] {
        auto events = seen->copy();
        return !events.empty() && events.back().kind == RawInput::Kind::ButtonPress;
      },
      10s))
      << describe(seen->copy());

  // Releases may come twice from the test extension; collapse repeats to compare the sequence.
  std::vector<RawInput> events;
  for (const auto& e : seen->copy()) {
    if (!events.empty() && events.back().kind == e.kind && events.back().keycode == e.keycode) continue;
    events.push_back(e);
  }
  ASSERT_GE(events.size(), 6u) << describe(events);
  const RawInput::Kind kinds[] = {RawInput::Kind::KeyPress, RawInput::Kind::KeyRelease, RawInput::Kind::KeyPress,
                                  RawInput::Kind::KeyRelease};
  const bool control[] = {true, true, false, false};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(events[i].kind, kinds[i]) << i << ": " << describe(events);
    EXPECT_EQ(events[i].control, control[i]) << i << ": " << describe(events);
  }
  EXPECT_EQ(events[0].keycode, events[1].keycode);
  EXPECT_EQ(events[2].keycode, events[3].keycode);
  const bool right_control = std::any_of(events.begin() + 4, events.end(), [&](const RawInput& e) {
    return e.kind == RawInput::Kind::KeyPress && e.control && e.keycode != events[0].keycode;
  });
  EXPECT_TRUE(right_control) << "Right Control is a Control key of its own: " << describe(events);
  EXPECT_EQ(events.back().kind, RawInput::Kind::ButtonPress);
}

}  // namespace
}  // namespace corvantel::platform
