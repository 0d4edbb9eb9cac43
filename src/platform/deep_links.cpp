#include "platform/deep_links.hpp"

namespace corvantel::platform {

void DeepLinks::set_current(std::vector<std::string> urls) {
  std::lock_guard lock(mutex_);
  current_ = std::move(urls);
}

std::vector<std::string> DeepLinks::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void DeepLinks::listen(std::string event, Listener listener) {
  std::lock_guard lock(mutex_);
  listeners_.emplace_back(std::move(event), std::move(listener));
}

void DeepLinks::emit(const std::string& event, const std::string& payload) const {
  std::vector<Listener> called;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [name, listener] : listeners_)
      if (name == event) called.push_back(listener);
  }
  for (const auto& listener : called) listener(payload);
}

}  // namespace corvantel::platform
