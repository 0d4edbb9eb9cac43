#pragma once
// The application handle: what app_main assembles before the event loop and hands to setup and
// every hook.

#include <memory>
#include <string>
#include <vector>

#include "base/states.hpp"
#include "context/app_context.hpp"

namespace corvantel {

struct App {
  std::shared_ptr<const context::AppContext> context;
  // The command-line arguments after the program's path, as the system gave them (byte strings,
  // so a folder whose name is not UTF-8 still opens).
  std::vector<std::string> arguments;
  bool updater_gate = false;
  StateRegistry states;
};

}  // namespace corvantel
