#pragma once
// A child command being built: program, arguments, working folder and the command's own
// environment settings on top of the shell's. Every child the shell starts is described by one,
// so environment cleaning and spawning see the same record.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvantel::platform {

struct ChildCommand {
  std::string program;
  std::vector<std::string> args;
  std::optional<std::string> cwd;
  // name -> value to set, or nullopt to start the child without that variable. Names and values
  // are byte strings; std::map keeps them in byte order.
  std::map<std::string, std::optional<std::string>> env;
};

// The shell's environment as read now, with the command's own settings applied on top.
std::map<std::string, std::string> effective_environment(const ChildCommand& command);

// `effective_environment` as "NAME=value" strings for execve/posix_spawn.
std::vector<std::string> environment_block(const ChildCommand& command);

}  // namespace corvantel::platform
