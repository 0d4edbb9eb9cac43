#pragma once

#include <filesystem>
#include <mutex>
#include <vector>

namespace corvantel::desktop {

// Files downloaded in this run: the only paths download_open opens.
struct Saved {
  std::mutex lock;
  std::vector<std::filesystem::path> files;
};

}  // namespace corvantel::desktop
