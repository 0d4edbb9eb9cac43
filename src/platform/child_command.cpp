#include "platform/child_command.hpp"

#include <unistd.h>

extern char** environ;

namespace corvantel::platform {

std::map<std::string, std::string> effective_environment(const ChildCommand& command) {
  std::map<std::string, std::string> env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string text(*entry);
    auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    env.emplace(text.substr(0, eq), text.substr(eq + 1));
  }
  for (const auto& [name, value] : command.env) {
    if (value) env[name] = *value;
    else env.erase(name);
  }
  return env;
}

std::vector<std::string> environment_block(const ChildCommand& command) {
  std::vector<std::string> block;
  for (const auto& [name, value] : effective_environment(command)) block.push_back(name + "=" + value);
  return block;
}

}  // namespace corvantel::platform
