#pragma once
// Files the shell writes for other programs to read by path (the tray icon), kept in a folder of
// the user's own: the application's folder in the runtime folder ($XDG_RUNTIME_DIR), else in the
// cache folder ($XDG_CACHE_HOME, else ~/.cache).
//
// A folder that others can write to (a shared /tmp) would let anyone plant a link where the file
// goes and have the shell overwrite what it points to. So a base folder counts only when it is
// owned by the user and writable by no one else; the application's folder in it is created 0700,
// never followed when it is a link, and narrowed to 0700 when it is the user's own but wider. The
// file is written to a new temporary file and renamed over its name, which replaces a link there
// instead of following it.

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace corvantel::platform {

// Writes `content` as `name` (a plain file name) and answers its path. The error names why no
// private folder could be had, or why the write failed.
Result<std::filesystem::path> write_private_file(std::string_view name, std::string_view content);

}  // namespace corvantel::platform
