#pragma once
// A cell written once and then read by any thread: the first value set wins, later ones are
// dropped. Readers either look without waiting or block until it is set.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace corvantel::hosts {

template <typename T>
class SetOnce {
 public:
  // True when this call set the value.
  bool set(T value) {
    {
      std::lock_guard lock(mutex_);
      if (value_) return false;
      value_.emplace(std::move(value));
    }
    settled_.notify_all();
    return true;
  }

  std::optional<T> try_get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  // The value, or none when `timeout` passes first.
  std::optional<T> wait_for(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    settled_.wait_for(lock, timeout, [this] { return value_.has_value(); });
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable settled_;
  std::optional<T> value_;
};

// The installed-host decision: a port on 127.0.0.1 to attach to, or none for the own service.
using InstalledHostCell = SetOnce<std::optional<std::uint16_t>>;
using InstalledHost = std::shared_ptr<InstalledHostCell>;

// The login shell's PATH merged with the shell's own, or none when nothing could be learned.
using LoginPathCell = SetOnce<std::optional<std::string>>;
using LoginPath = std::shared_ptr<LoginPathCell>;

}  // namespace corvantel::hosts
