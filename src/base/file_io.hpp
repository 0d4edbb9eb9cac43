#pragma once
// Whole-file reads, and whole-file rewrites that a crash cannot truncate: settings.json and the
// shell's list files are written to a temporary file in the same folder, flushed, and renamed
// over the old file.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace corvantel {

// Files the shell reads are outside input: another program or a planted link can put a FIFO,
// a device or a huge file where a list or settings file belongs. Nothing the shell reads whole
// is anywhere near this size.
inline constexpr std::size_t kReadLimitBytes = 16u << 20;

inline constexpr std::string_view kNotARegularFile = "Not a regular file";
inline constexpr std::string_view kFileTooLarge = "File too large";

// The whole file as bytes, when `path` (links followed) is a regular file of at most `max_bytes`.
// Anything else is an error and never blocks: a FIFO or device gives kNotARegularFile, a folder
// "Is a directory", a longer file kFileTooLarge; other errors are the system's description.
Result<std::string> read_whole_file(const std::filesystem::path& path, std::size_t max_bytes = kReadLimitBytes);

// The first `count` bytes of `path` (links followed), or all of it when it is shorter, when it is
// a regular file; anything else is refused as read_whole_file refuses it, and never blocks.
Result<std::string> read_file_head(const std::filesystem::path& path, std::size_t count);

// read_whole_file for a file that may rightly be absent: none when nothing is at `path` (it, or
// a folder on its way, is missing); any other failure is the error, so a caller that rewrites
// the file can tell "start a new one" from "leave it alone".
Result<std::optional<std::string>> read_file_if_present(const std::filesystem::path& path,
                                                        std::size_t max_bytes = kReadLimitBytes);

// Writes all of `content` to `fd`, retrying interrupted and partial writes. The error is the
// system's description.
Result<void> write_all(int fd, std::string_view content);

// True when `path` names a folder, links followed. A path holding a NUL byte names nothing: the
// system would look only at the part before it, so "/tmp\0x" must not pass as the folder "/tmp".
bool is_folder(std::string_view path);

// Replaces the contents of `path` with `content`. The file keeps the mode it had; a new file gets
// the usual mode for user files (0666 less the umask). When `path` is a symbolic link, the file it
// points to is replaced and the link stays. Only a regular file is ever replaced: a FIFO, a device
// or a folder in its place (or at the end of its link) gives kNotARegularFile or "Is a directory"
// and is left alone. Other errors are the system's description.
Result<void> replace_file(const std::filesystem::path& path, std::string_view content);

// A new folder under the system's temporary folder, named `prefix` and six random characters, that
// only this user can enter; removed with all it holds when the object goes. When it cannot be
// made, path() is empty and error() the system's description.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(std::string_view prefix);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  std::filesystem::path path_;
  std::string error_;
};

}  // namespace corvantel
