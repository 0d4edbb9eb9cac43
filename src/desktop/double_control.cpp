#include "desktop/double_control.hpp"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/main_thread.hpp"

namespace corvantel::desktop {
namespace {

using State = DoubleControlState;
using Input = DoubleControlInput;

// The once-set slot and the machine behind its lock; both live for the whole process.
std::atomic<const std::function<void()>*> g_action{nullptr};
std::mutex g_machine_lock;
DoubleControlMachine g_machine;

void write_stderr(const std::string& line) {
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

bool DoubleControlMachine::step(Input input, TimePoint now) {
  const auto elapsed = now - since_;
  auto go = [&](State next) {
    state_ = next;
    since_ = now;
  };
  if (input == Input::OtherInput) {
    go(State::Idle);
    return false;
  }
  const bool down = input == Input::ControlDown;
  switch (state_) {
    case State::Idle:
      if (down) go(State::FirstDown);
      return false;
    case State::FirstDown:
      if (!down) go(elapsed <= kMaxTapHold ? State::FirstUp : State::Idle);
      return false;
    case State::FirstUp:
      if (down) go(elapsed <= kMaxTapGap ? State::SecondDown : State::FirstDown);
      return false;
    case State::SecondDown:
      if (down) return false;
      if (elapsed <= kMaxTapHold) {
        go(State::Fired);
        return true;
      }
      go(State::Idle);
      return false;
    case State::Fired:
      // Further quick taps after firing keep the series going without firing again.
      if (down) go(elapsed <= kMaxTapGap ? State::FiredDown : State::FirstDown);
      return false;
    case State::FiredDown:
      if (!down) go(State::Fired);
      return false;
  }
  return false;
}

std::optional<DoubleControlInput> ControlTapReader::read(const platform::RawInput& event) {
  using Kind = platform::RawInput::Kind;
  const bool storable = event.keycode < held_others_.size();
  switch (event.kind) {
    case Kind::ButtonPress:
      return Input::OtherInput;
    case Kind::KeyPress: {
      const bool others_held = held_others_.any();
      if (!event.control && storable) held_others_.set(event.keycode);
      return event.control && !others_held ? Input::ControlDown : Input::OtherInput;
    }
    case Kind::KeyRelease:
      // A release without its press (the X test extension sends two) changes nothing here.
      if (!event.control) {
        if (storable) held_others_.reset(event.keycode);
        return std::nullopt;
      }
      return Input::ControlUp;
  }
  return std::nullopt;
}

bool set_double_control_action(std::function<void()> toggle_quick_ask) {
  // Lives for the process, like the listener that reads it.
  auto* fresh = new std::function<void()>(std::move(toggle_quick_ask));
  const std::function<void()>* expected = nullptr;
  if (g_action.compare_exchange_strong(expected, fresh)) return true;
  delete fresh;
  return false;
}

void double_control_step(DoubleControlInput input) {
  const std::function<void()>* action = g_action.load();
  if (action == nullptr) return;
  bool fire = false;
  {
    std::lock_guard lock(g_machine_lock);
    fire = g_machine.step(input, std::chrono::steady_clock::now());
  }
  if (fire) platform::run_on_main(*action);
}

void double_control_thread() {
  ControlTapReader reader;
  const std::string reason = platform::listen_for_raw_input([&reader](const platform::RawInput& event) {
    if (auto input = reader.read(event)) double_control_step(*input);
  });
  write_stderr("Control twice does not open Quick Ask: " + reason + "\n");
}

}  // namespace corvantel::desktop
