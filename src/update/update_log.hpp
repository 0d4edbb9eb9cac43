#pragma once
// The update log: every update event is one line on standard error and, unless it repeats the
// line before it, one record in "updates.log" in the log folder that the per-host logs share.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "update/updates.hpp"

namespace corvantel::update {

inline constexpr const char* kUpdateLogFileName = "updates.log";
// A record that arrives while the file is larger than this starts the file afresh.
inline constexpr std::uintmax_t kUpdateLogCapBytes = 256 * 1024;

// "YYYY-MM-DDTHH:MM:SSZ" in UTC for whole seconds since 1970; a time before 1970 counts as 1970.
std::string utc_timestamp(std::chrono::system_clock::time_point when);

// Callable from any thread; blocks only for local file work. Failures of the file are dropped
// silently: the line on standard error is written first and is the record that always exists.
void log_update_line(Updates& updates, std::string_view text, const std::optional<std::filesystem::path>& log_folder,
                     std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace corvantel::update
