#pragma once
// Plain threads for blocking work. The product runs its host threads with a 2 MiB stack; a
// thread that cannot be started is a broken invariant ("failed to spawn thread").

#include <cstddef>
#include <functional>

namespace corvantel::platform {

inline constexpr std::size_t kWorkerStackBytes = 2 * 1024 * 1024;

// Starts `body` on a detached thread.
void spawn_detached(std::function<void()> body);

}  // namespace corvantel::platform
