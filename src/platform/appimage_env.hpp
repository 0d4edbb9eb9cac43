#pragma once
// Children of a shell started from an AppImage must not inherit the AppImage's mounted folders
// in their search lists, nor the settings the AppImage forces on its own process.

#include "platform/child_command.hpp"

namespace corvantel::platform {

// Both APPIMAGE and APPDIR set in the shell's own environment, whatever their values.
bool is_inside_appimage();

// Called after the command's program, arguments and own variables are set, right before it is
// started. Changes nothing when the effective environment has no AppImage root.
void clean_appimage_env(ChildCommand& command);

}  // namespace corvantel::platform
