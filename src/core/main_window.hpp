#pragma once
// The main window (label "main"): the folder window. It shows the status page while its host
// starts and the host's page once the host is ready.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvantel {

// The service's own product folders, whose contents tell a first run apart: the environment
// folder when set and not blank, else the home folder's fallback, then "corvantel". None when
// neither can be named.
struct ProductFolders {
  std::optional<std::filesystem::path> config;
  std::optional<std::filesystem::path> data;
};
ProductFolders product_folders();

// A first run: both folders named and listable (missing lists as empty), the config folder
// empty, and nothing in the data folder but "app" and "login-path".
bool is_first_run(const ProductFolders& folders);

}  // namespace corvantel
