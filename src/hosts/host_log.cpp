#include "hosts/host_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/unicode_text.hpp"

namespace corvantel::hosts {
namespace {

constexpr std::string_view kTokenKey = "token=";
constexpr std::string_view kMask = "\u2026";

bool ends_token(std::string_view rest) {
  const char c = rest.front();
  return c == '"' || c == '#' || c == '&' || white_space_length(rest) > 0;
}

// Length in bytes of the character at the start of valid UTF-8 text.
std::size_t character_length(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return 4;
}

}  // namespace

std::optional<std::filesystem::path> host_log_path(const std::optional<std::filesystem::path>& log_folder,
                                                   std::string_view host_name) {
  if (!log_folder) return std::nullopt;
  return *log_folder / (std::string(host_name) + ".log");
}

std::string mask_tokens(std::string_view line) {
  std::string out;
  for (auto at = line.find(kTokenKey); at != std::string_view::npos; at = line.find(kTokenKey)) {
    out.append(line.substr(0, at + kTokenKey.size()));
    out.append(kMask);
    line.remove_prefix(at + kTokenKey.size());
    while (!line.empty() && !ends_token(line)) line.remove_prefix(std::min(character_length(line), line.size()));
  }
  out.append(line);
  return out;
}

platform::UniqueFd open_log_file(const std::filesystem::path& path, bool truncate, mode_t mode) {
  // O_NONBLOCK makes opening a FIFO fail at once instead of waiting; it changes nothing for a
  // regular file. The file is checked before anything could empty it.
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  if (truncate && ::ftruncate(fd.get(), 0) != 0) return {};
  return fd;
}

std::optional<HostLog> HostLog::open(const std::filesystem::path& path, const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return std::nullopt;
  auto size = std::filesystem::file_size(path, error);
  platform::UniqueFd fd = open_log_file(path, !error && size > kLogRestartBytes);
  if (!fd) return std::nullopt;
  // An older log made with wider permissions is narrowed; it may hold what the service printed.
  ::fchmod(fd.get(), kLogMode);
  HostLog log(std::move(fd));
  log.write_line(std::string(kLogHeader) + lossy_utf8(folder.native()));
  return log;
}

void HostLog::write_output_line(std::string_view line) {
  if (line.find(kTokenKey) == std::string_view::npos) write_line(shorten_text(line, kLoggedLineChars));
  else write_line(shorten_text(mask_tokens(line), kLoggedLineChars));
}

void HostLog::write_line(std::string_view line) {
  std::string entry(line);
  entry.push_back('\n');
  [[maybe_unused]] auto written = ::write(fd_.get(), entry.data(), entry.size());
}

}  // namespace corvantel::hosts
