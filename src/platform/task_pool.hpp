#pragma once
// The blocking pool on which task commands run, so the main loop never waits for them.

#include <functional>

namespace corvantel::platform {

// Enough for a few waits on native pickers without starving the short tasks behind them.
inline constexpr int kTaskPoolThreads = 6;

// Queues `task` on the shared pool. Its threads are started on first use and live for the rest
// of the process (nothing waits for them at exit; tasks answer their own calls). A task must not
// throw.
void run_task(std::function<void()> task);

}  // namespace corvantel::platform
