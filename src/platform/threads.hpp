#pragma once
// Plain threads for blocking work. The product runs its host threads with a 2 MiB stack; a
// thread that cannot be started is a broken invariant ("failed to spawn thread"), except where the
// caller has a way to do without it (try_spawn_detached).

#include <cstddef>
#include <functional>

namespace corvantel::platform {

inline constexpr std::size_t kWorkerStackBytes = 2 * 1024 * 1024;
// The stack size the system gives a thread that asks for none.
inline constexpr std::size_t kDefaultStack = 0;

// Starts `body` on a detached thread with a stack of `stack_bytes`, or the system's default.
void spawn_detached(std::function<void()> body, std::size_t stack_bytes = kWorkerStackBytes);

// The same, but false when the system cannot start a thread now (out of memory or of threads):
// `body` is then destroyed unrun and the caller carries on without it.
bool try_spawn_detached(std::function<void()> body, std::size_t stack_bytes = kWorkerStackBytes);

}  // namespace corvantel::platform
