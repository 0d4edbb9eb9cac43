#pragma once
// Whole-file reads, and whole-file rewrites that a crash cannot truncate: settings.json and the
// shell's list files are written to a temporary file in the same folder, flushed, and renamed
// over the old file.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace corvantel {

// The whole file as bytes; the error is the system's description (a folder gives "Is a directory").
Result<std::string> read_whole_file(const std::filesystem::path& path);

// Replaces the contents of `path` with `content`. The file keeps the mode it had; a new file gets
// the usual mode for user files (0666 less the umask). When `path` is a symbolic link, the file it
// points to is replaced and the link stays. The error is the system's description.
Result<void> replace_file(const std::filesystem::path& path, std::string_view content);

}  // namespace corvantel
