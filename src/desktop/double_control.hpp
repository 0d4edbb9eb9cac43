#pragma once
// Tapping a Control key twice, anywhere on the X11 desktop, toggles Quick Ask.
//
// A listener thread reads the display's raw key and button events (platform/raw_input), turns
// each into what it means to the gesture (`ControlTapReader`), and feeds one process-wide state
// machine (`DoubleControlMachine`) under a lock. When a series of taps completes the gesture the
// toggle is posted to the main thread, once per series.

#include <bitset>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/raw_input.hpp"

namespace corvantel::desktop {

enum class DoubleControlInput {
  ControlDown,  // a Control key pressed while no other key was held
  ControlUp,    // a Control key released
  OtherInput,   // any other key press, a Control press with another key held, a button press
};

enum class DoubleControlState { Idle, FirstDown, FirstUp, SecondDown, Fired, FiredDown };

// A tap counts when the key is held at most this long, and the second tap when it follows the
// first release within the gap; both limits are inclusive.
inline constexpr std::chrono::nanoseconds kMaxTapHold = std::chrono::milliseconds(300);
inline constexpr std::chrono::nanoseconds kMaxTapGap = std::chrono::milliseconds(350);

// The gesture's state machine on the monotonic clock; times are those at which the events were
// processed. Not thread-safe by itself.
class DoubleControlMachine {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Advances the machine; true when this input completes the gesture.
  bool step(DoubleControlInput input, TimePoint now);
  DoubleControlState state() const { return state_; }

 private:
  DoubleControlState state_ = DoubleControlState::Idle;
  TimePoint since_{};
};

// Turns raw events into gesture inputs, keeping which non-Control keys are held and nothing
// else. Belongs to the listener thread.
class ControlTapReader {
 public:
  std::optional<DoubleControlInput> read(const platform::RawInput& event);

 private:
  std::bitset<256> held_others_;
};

// Setup: stores, once per process, what the gesture runs on the main thread. False (and the
// action dropped) when one was stored already.
bool set_double_control_action(std::function<void()> toggle_quick_ask);

// Any thread: advances the process-wide machine with the monotonic clock's now, and posts the
// stored action to the main thread when the gesture completes. Ignored before an action is stored.
void double_control_step(DoubleControlInput input);

// Thread body: listens to the display until that fails, then prints
// "Control twice does not open Quick Ask: {reason}" on stderr and returns.
void double_control_thread();

}  // namespace corvantel::desktop
