#pragma once
// Folder paths as the hosts compare and show them.

#include <filesystem>
#include <string>

namespace corvantel::hosts {

// Byte for byte equal, or equal component by component: repeated separators, a trailing
// separator and "." components other than a leading one do not matter.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// The folder's last component when it is a normal name, else the whole path (the root folder,
// a path ending in "..", an empty path); bytes that are not UTF-8 become U+FFFD.
std::string folder_display_name(const std::filesystem::path& folder);

}  // namespace corvantel::hosts
