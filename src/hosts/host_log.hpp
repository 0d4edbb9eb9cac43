#pragma once
// The per-host log: the window label followed by ".log" in the log folder, owner-only, with the
// value after every "token=" masked, started afresh when a watch finds it above 2 MiB.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.hpp"

namespace corvantel::hosts {

inline constexpr std::uintmax_t kLogRestartBytes = 2 * 1024 * 1024;
inline constexpr mode_t kLogMode = 0600;
// A logged output line is cut to this many characters and "…" (after its tokens are masked).
inline constexpr std::size_t kLoggedLineChars = 4096;
inline constexpr std::string_view kLogHeader = "--- Corvantel for ";
inline constexpr std::string_view kNotShownLine = "Not shown: the address is not the installed host's";

std::optional<std::filesystem::path> host_log_path(const std::optional<std::filesystem::path>& log_folder,
                                                   std::string_view host_name);

// Each value after "token=" replaced by "…", up to white space, a double quote, "#" or "&".
std::string mask_tokens(std::string_view line);

// Opens `path` for appending (created with `mode`, owner-only unless told otherwise, when missing;
// emptied first with `truncate`), only when it is a regular file: a FIFO planted there would block
// the opening thread until some reader came, a device would swallow the lines. An empty holder
// when it cannot be had.
platform::UniqueFd open_log_file(const std::filesystem::path& path, bool truncate = false, mode_t mode = kLogMode);

class HostLog {
 public:
  // Creates the folders, empties a file above 2 MiB, narrows it to 0600 and writes the header.
  // None when the folder or the file cannot be made or opened.
  static std::optional<HostLog> open(const std::filesystem::path& path, const std::filesystem::path& folder);

  // One write per line; failures are ignored and the log stays open. An output line is written
  // masked and cut to kLoggedLineChars.
  void write_output_line(std::string_view line);
  void write_line(std::string_view line);

 private:
  explicit HostLog(platform::UniqueFd fd) : fd_(std::move(fd)) {}
  platform::UniqueFd fd_;
};

}  // namespace corvantel::hosts
