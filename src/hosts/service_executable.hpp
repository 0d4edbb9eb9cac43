#pragma once

#include <filesystem>

namespace corvantel::hosts {

// The agent service program installed beside the shell: "libexec/corvantel/corvantel" under the
// parent of the shell's folder when that is a regular file, else "corvantel" in the shell's own
// folder (a missing program shows up later as a spawn error). Stops the program when the shell's
// own path cannot be read.
std::filesystem::path service_executable();

// The same rule from a given path of the shell program, for tests.
std::filesystem::path service_executable_for(const std::filesystem::path& shell_program);

}  // namespace corvantel::hosts
