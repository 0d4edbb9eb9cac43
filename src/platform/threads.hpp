#pragma once
// Plain threads for blocking work. The product runs its host threads with a 2 MiB stack; a
// thread that cannot be started is a broken invariant ("failed to spawn thread").

#include <cstddef>
#include <functional>

namespace corvantel::platform {

inline constexpr std::size_t kWorkerStackBytes = 2 * 1024 * 1024;
// The stack size the system gives a thread that asks for none.
inline constexpr std::size_t kDefaultStack = 0;

// Starts `body` on a detached thread with a stack of `stack_bytes`, or the system's default.
void spawn_detached(std::function<void()> body, std::size_t stack_bytes = kWorkerStackBytes);

}  // namespace corvantel::platform
