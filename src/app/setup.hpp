#pragma once
// The running shell: every service record the subsystems reach each other through, built once on
// the main thread, and `setup_app`, which turns the registered application into a desktop shell
// in its fixed order before the event loop runs.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/app.hpp"

namespace corvantel {

// Steps of the start that are plain decisions, kept apart so they can be tested as tables.
struct LaunchInputs {
  std::vector<std::string> folder_arguments;   // existing folders among the arguments, in order
  std::vector<std::string> link_folders;        // folders of launch links to recent folders
  std::vector<std::string> reopened;            // from "open-folders", when reopening is on
  std::vector<std::string> recent;              // most recent first
};

// The folder to open at launch: the first of the arguments, then links, then reopened folders;
// with none of these the most recent folder; none means the main window opens on its own.
std::optional<std::string> first_launch_folder(const LaunchInputs& inputs);

// Moves the config folder of the earlier identifier to the current one when only the old one
// exists. Every error is ignored.
void migrate_config_folder(const std::optional<std::filesystem::path>& current);

// Builds the window shell and the services, runs setup, then the event loop. Main thread.
int run_shell(App& app, int argc, char** argv);

}  // namespace corvantel
