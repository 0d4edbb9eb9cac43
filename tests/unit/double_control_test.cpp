// Control twice: raw events read into gesture inputs and fed to the state machine on an injected
// monotonic clock, as the listener thread does.

#include "desktop/double_control.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace corvantel::desktop {
namespace {

using namespace std::chrono_literals;
using Kind = platform::RawInput::Kind;
using Time = DoubleControlMachine::TimePoint;

constexpr std::uint32_t kLeftControl = 37;
constexpr std::uint32_t kRightControl = 105;
constexpr std::uint32_t kShift = 50;
constexpr std::uint32_t kC = 54;

struct Event {
  std::chrono::nanoseconds at;
  platform::RawInput raw;
};

bool is_control(std::uint32_t key) { return key == kLeftControl || key == kRightControl; }
Event press(std::chrono::nanoseconds at, std::uint32_t key = kLeftControl) {
  return {at, {Kind::KeyPress, key, is_control(key)}};
}
Event release(std::chrono::nanoseconds at, std::uint32_t key = kLeftControl) {
  return {at, {Kind::KeyRelease, key, is_control(key)}};
}
Event click(std::chrono::nanoseconds at) { return {at, {Kind::ButtonPress, 0, false}}; }

// Taps of Control starting at `start`: each held `hold`, the next pressed `gap` after a release.
std::vector<Event> taps(int count, std::chrono::nanoseconds start, std::chrono::nanoseconds hold = 50ms,
                        std::chrono::nanoseconds gap = 50ms) {
  std::vector<Event> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(press(start));
    out.push_back(release(start + hold));
    start += hold + gap;
  }
  return out;
}

std::vector<Event> join(std::initializer_list<std::vector<Event>> parts) {
  std::vector<Event> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The indices of the events at which the gesture fired.
std::vector<std::size_t> firings(const std::vector<Event>& events) {
  const Time origin = Time() + 1h;  // the machine's own time starts at the clock's epoch
  ControlTapReader reader;
  DoubleControlMachine machine;
  std::vector<std::size_t> fired;
  for (std::size_t i = 0; i < events.size(); ++i) {
    auto input = reader.read(events[i].raw);
    if (input && machine.step(*input, origin + events[i].at)) fired.push_back(i);
  }
  return fired;
}

TEST(DoubleControl, FiresOncePerSeriesOfQuickTapsAtTheInclusiveLimits) {
  struct Case {
    const char* name;
    std::vector<Event> events;
    std::vector<std::size_t> fired;
  };
  const auto gap_edge = 100ms + 350ms;
  const Case cases[] = {
      {"two taps held 100 ms, 200 ms apart, fire on the second release",
       {press(0ms), release(100ms), press(300ms), release(400ms)},
       {3}},
      {"the test extension's doubled releases change nothing",
       {press(0ms), release(50ms), release(50ms), press(200ms), release(250ms), release(250ms)},
       {4}},
      {"a hold of exactly 300 ms counts", {press(0ms), release(300ms), press(400ms), release(700ms)}, {3}},
      {"a first hold one nanosecond over 300 ms starts over, and the next double tap works",
       join({{press(0ms), release(300ms + 1ns)}, taps(2, 400ms)}),
       {5}},
      {"a second hold one nanosecond over 300 ms does not fire",
       {press(0ms), release(100ms), press(200ms), release(500ms + 1ns)},
       {}},
      {"a pause of exactly 350 ms counts", {press(0ms), release(100ms), press(gap_edge), release(gap_edge + 50ms)}, {3}},
      {"a pause one nanosecond over 350 ms makes the second press a new first press",
       {press(0ms), release(100ms), press(gap_edge + 1ns), release(gap_edge + 50ms), press(gap_edge + 100ms),
        release(gap_edge + 150ms)},
       {5}},
      {"a click between the taps resets the gesture", {press(0ms), release(50ms), click(100ms), press(150ms), release(200ms)},
       {}},
      {"Control and then C: C resets, and releasing Control changes nothing",
       join({{press(0ms), press(50ms, kC), release(80ms, kC), release(100ms)}, taps(1, 150ms)}),
       {}},
      {"Shift held while Control is tapped twice: nothing fires",
       join({{press(0ms, kShift)}, taps(2, 50ms), {release(400ms, kShift)}}),
       {}},
      {"Right Control pressed while Left is held counts as Control",
       {press(0ms), release(50ms), press(100ms), press(120ms, kRightControl), release(150ms, kRightControl)},
       {4}},
      {"three quick taps fire once", taps(3, 0ms), {3}},
      {"four quick taps fire once", taps(4, 0ms), {3}},
      {"a fifth tap after a longer pause starts a new gesture that fires again", join({taps(4, 0ms), taps(2, 1s)}), {3, 11}},
      {"a fifth tap within the gap keeps the series going", taps(5, 0ms), {3}},
  };
  for (const auto& c : cases) EXPECT_EQ(firings(c.events), c.fired) << c.name;
}

TEST(DoubleControl, AnotherKeyPressedWhileControlIsHeldIsNotATap) {
  ControlTapReader reader;
  EXPECT_EQ(reader.read({Kind::KeyPress, kLeftControl, true}), DoubleControlInput::ControlDown);
  EXPECT_EQ(reader.read({Kind::KeyPress, kC, false}), DoubleControlInput::OtherInput);
  EXPECT_EQ(reader.read({Kind::KeyRelease, kC, false}), std::nullopt) << "releasing another key is no input";
  EXPECT_EQ(reader.read({Kind::KeyPress, kShift, false}), DoubleControlInput::OtherInput);
  EXPECT_EQ(reader.read({Kind::KeyPress, kRightControl, true}), DoubleControlInput::OtherInput)
      << "Control with Shift held";
  EXPECT_EQ(reader.read({Kind::KeyRelease, kShift, false}), std::nullopt);
  EXPECT_EQ(reader.read({Kind::KeyPress, kRightControl, true}), DoubleControlInput::ControlDown);
  EXPECT_EQ(reader.read({Kind::KeyPress, 300, false}), DoubleControlInput::OtherInput) << "beyond the X key range";
  EXPECT_EQ(reader.read({Kind::KeyPress, kLeftControl, true}), DoubleControlInput::ControlDown)
      << "a key beyond the range is not kept as held";
}

TEST(ControlKeycodes, AreTheKeysCarryingEitherControlInAnyColumn) {
  constexpr std::uint32_t kControlL = platform::kControlLeftKeysym;
  constexpr std::uint32_t kControlR = platform::kControlRightKeysym;
  // Three keysyms per keycode from keycode 8: 8 = a, 9 = Control_L first, 10 = Control_R in the
  // third column (a layout that moved it), 11 = nothing.
  const std::vector<std::uint32_t> keysyms = {'a', 'A', 0, kControlL, 0, 0, 'x', 'X', kControlR, 0, 0, 0};
  auto codes = platform::control_keycodes(8, 3, keysyms);
  EXPECT_EQ(codes.count(), 2u);
  EXPECT_TRUE(codes.test(9));
  EXPECT_TRUE(codes.test(10));
  EXPECT_TRUE(platform::control_keycodes(8, 0, keysyms).none()) << "a mapping without columns";
  const std::vector<std::uint32_t> at_the_top = {kControlL};
  EXPECT_TRUE(platform::control_keycodes(255, 1, at_the_top).test(255));
}

}  // namespace
}  // namespace corvantel::desktop
