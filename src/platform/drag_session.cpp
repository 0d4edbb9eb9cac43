#include "platform/drag_session.hpp"

namespace corvantel::platform {

DragDropEvent DragSession::motion() {
  const bool entering = state_ == State::Outside || state_ == State::Dropping;
  state_ = State::Inside;
  return {entering ? DragDropEvent::Kind::Enter : DragDropEvent::Kind::Over, {}};
}

void DragSession::leave() {
  if (state_ == State::Inside) state_ = State::Leaving;
}

std::optional<DragDropEvent> DragSession::settle() {
  if (state_ != State::Leaving) return std::nullopt;
  state_ = State::Outside;
  return DragDropEvent{DragDropEvent::Kind::Leave, {}};
}

void DragSession::drop() { state_ = State::Dropping; }

std::optional<DragDropEvent> DragSession::dropped(std::vector<std::string> paths) {
  if (state_ != State::Dropping) return std::nullopt;
  state_ = State::Outside;
  return DragDropEvent{DragDropEvent::Kind::Drop, std::move(paths)};
}

}  // namespace corvantel::platform
