#include "hosts/service_executable.hpp"

#include "base/fatal.hpp"

namespace corvantel::hosts {

std::filesystem::path service_executable_for(const std::filesystem::path& shell_program) {
  if (!shell_program.has_parent_path()) fatal("executable folder");
  const auto folder = shell_program.parent_path();
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    auto candidate = folder.parent_path() / "libexec/corvantel/corvantel";
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return folder / "corvantel";
}

std::filesystem::path service_executable() {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) fatal("executable path");
  return service_executable_for(self);
}

}  // namespace corvantel::hosts
