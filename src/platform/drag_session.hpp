#pragma once
// One webview's view of a file drag from another program, turned from the toolkit's signals into
// the four events a page hears. Plain state, so the sequences are tested without a display.
//
// GTK 3 sends "drag-leave" also right before "drag-drop" (so that a widget can clear its drop
// highlight), and the dropped files arrive later still, when the source program has answered.
// A leave therefore counts only once the main loop is idle again with no drop begun meanwhile;
// a drop reports Drop alone, when its files arrive.

#include <optional>
#include <string>
#include <vector>

#include "platform/window_shell.hpp"

namespace corvantel::platform {

class DragSession {
 public:
  // "drag-motion" of a drag the webview takes: Enter the first time, Over after (also when the
  // pointer comes back before a leave has counted).
  DragDropEvent motion();
  // "drag-leave": remembered until `settle`.
  void leave();
  // The main loop is idle after a leave: Leave, unless a motion or a drop came first.
  std::optional<DragDropEvent> settle();
  // "drag-drop": the files are asked for; nothing reaches the page until they arrive.
  void drop();
  // The files of the drop: Drop with them, or none when no drop was waiting.
  std::optional<DragDropEvent> dropped(std::vector<std::string> paths);

  // Inside a taken drag, just left it, or waiting for its files.
  bool active() const { return state_ != State::Outside; }
  bool dropping() const { return state_ == State::Dropping; }

 private:
  enum class State { Outside, Inside, Leaving, Dropping };
  State state_ = State::Outside;
};

}  // namespace corvantel::platform
