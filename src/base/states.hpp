#pragma once
// The managed-state registry: long-lived shared records, one per type, owned by the application
// for the whole run and reached from any thread by type.
//
// Records are created once and never replaced or removed, so a reference handed out stays valid
// until the registry (the application) is destroyed. Each record guards its own changing fields;
// the registry only guards its map.

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/fatal.hpp"
#include "base/type_name.hpp"

namespace corvantel {

class StateRegistry {
 public:
  StateRegistry() = default;
  StateRegistry(const StateRegistry&) = delete;
  StateRegistry& operator=(const StateRegistry&) = delete;

  // Registration while the application is being built. A second record of one type is a
  // programming error and stops the program.
  template <typename T, typename... Args>
  T& manage(Args&&... args) {
    auto record = std::make_unique<T>(std::forward<Args>(args)...);
    T* stored = insert<T>(std::move(record));
    if (stored == nullptr) {
      fatal("state " + type_name<T>() + " is already being managed");
    }
    return *stored;
  }

  // Registration on the running application: when a record of the type exists already, the new
  // one is dropped silently and the first stays. Returns the record in force.
  template <typename T, typename... Args>
  T& manage_running(Args&&... args) {
    if (T* existing = try_state<T>()) return *existing;
    auto record = std::make_unique<T>(std::forward<Args>(args)...);
    if (T* stored = insert<T>(std::move(record))) return *stored;
    return state<T>();  // lost a race with another registration: the first one wins
  }

  // Plain lookup: asking for a type before it is managed is a programming error.
  template <typename T>
  T& state() const {
    if (T* found = try_state<T>()) return *found;
    fatal("state " + type_name<T>() + " was asked for before it was managed");
  }

  // Trying lookup, for code that may run before the type is registered.
  template <typename T>
  T* try_state() const {
    std::shared_lock lock(mutex_);
    auto it = records_.find(std::type_index(typeid(T)));
    return it == records_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // Type names in registration order, for diagnostics and tests.
  std::vector<std::string> registration_order() const {
    std::shared_lock lock(mutex_);
    return order_;
  }

 private:
  template <typename T>
  T* insert(std::unique_ptr<T> record) {
    std::unique_lock lock(mutex_);
    auto key = std::type_index(typeid(T));
    if (records_.contains(key)) return nullptr;
    T* raw = record.get();
    records_.emplace(key, std::shared_ptr<void>(record.release(), [](void* p) { delete static_cast<T*>(p); }));
    order_.push_back(type_name<T>());
    return raw;
  }

  mutable std::shared_mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> records_;
  std::vector<std::string> order_;
};

}  // namespace corvantel
