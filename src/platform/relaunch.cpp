#include "platform/relaunch.hpp"

#include "platform/appimage_env.hpp"
#include "platform/child_command.hpp"
#include "platform/replace_process.hpp"
#include "platform/single_instance.hpp"

namespace corvantel::platform {

std::string relaunch(const std::filesystem::path& program, const std::vector<std::string>& args) {
  release_single_instance();
  ChildCommand command;
  command.program = program.string();
  command.args = args;
  clean_appimage_env(command);
  return replace_process(command);
}

}  // namespace corvantel::platform
