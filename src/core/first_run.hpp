#pragma once

#include <atomic>

namespace corvantel {

// Whether the last build of the main window was a first run; the first_run_window command takes it.
struct FirstRunWindow {
  std::atomic<bool> first_run{false};
};

}  // namespace corvantel
