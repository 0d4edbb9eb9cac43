#pragma once
// Starting the program again in this process's place, after an update was installed.

#include <filesystem>
#include <string>
#include <vector>

namespace corvantel::platform {

// Gives up the single-instance name (so the new program owns it instead of handing its start to
// this one), then replaces this process with `program` and `args`, in an environment cleaned of
// the AppImage's folders like every child's. Returns only when the exec failed: the system's
// text for why (the name is then no longer held).
std::string relaunch(const std::filesystem::path& program, const std::vector<std::string>& args = {});

}  // namespace corvantel::platform
