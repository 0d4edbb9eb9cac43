#include "update/update_log.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "hosts/host_log.hpp"
#include "platform/unique_fd.hpp"

namespace corvantel::update {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr mode_t kLogFileMode = 0666;  // before the umask, as any file the user's programs write

// Days since 1970-01-01 to a proleptic Gregorian date, by eras of 400 years.
struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

CivilDate civil_from_days(std::int64_t days) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = z / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + 400 * era + (month <= 2 ? 1 : 0), month, day};
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void append_record(const std::filesystem::path& folder, const std::string& record) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return;
  const auto file = folder / kUpdateLogFileName;
  const auto size = std::filesystem::file_size(file, error);
  // Only a regular file, as the host logs: a FIFO in its place would block the logging thread.
  platform::UniqueFd fd = hosts::open_log_file(file, !error && size > kUpdateLogCapBytes, kLogFileMode);
  if (!fd) return;
  write_all(fd.get(), record);
}

}  // namespace

std::string utc_timestamp(std::chrono::system_clock::time_point when) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  const std::int64_t seconds = since_epoch < 0 ? 0 : since_epoch;
  const CivilDate date = civil_from_days(seconds / kSecondsPerDay);
  const std::int64_t rest = seconds % kSecondsPerDay;
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(date.year),
                date.month, date.day, static_cast<long long>(rest / 3600), static_cast<long long>(rest % 3600 / 60),
                static_cast<long long>(rest % 60));
  return text;
}

void log_update_line(Updates& updates, std::string_view text, const std::optional<std::filesystem::path>& log_folder,
                     std::chrono::system_clock::time_point now) {
  std::string line(text);
  line.push_back('\n');
  write_all(STDERR_FILENO, line);  // one write, so lines of other threads never interleave

  // Stored before the file is touched: a line whose write fails still counts as the last one.
  if (!updates.exchange_last_line(std::string(text))) return;
  if (!log_folder) return;
  append_record(*log_folder, utc_timestamp(now) + " " + line);
}

}  // namespace corvantel::update
