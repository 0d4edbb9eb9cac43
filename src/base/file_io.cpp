#include "base/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace corvantel {
namespace {

constexpr int kTempNameAttempts = 16;

std::string system_error_text(int error) { return std::strerror(error); }

// A name no other writer in this or another process uses at the same moment.
std::filesystem::path temp_name_for(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  return target.parent_path() / ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter.fetch_add(1)));
}

// The file a write lands in: a link is followed so that a linked settings file (dotfile
// managers keep them that way) stays a link.
std::filesystem::path write_target(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) {
    auto resolved = std::filesystem::weakly_canonical(path, ec);
    if (!ec) return resolved;
  }
  return path;
}

// A failed read: the error text, and whether it only means that nothing is there.
struct ReadFailure {
  std::string error;
  bool missing = false;
};

// What to do with a file longer than the bytes asked for: refuse it, or keep only its start.
enum class Longer { Refused, Cut };

std::expected<std::string, ReadFailure> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes,
                                                          Longer longer = Longer::Refused) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever. It changes
  // nothing for a regular file, the only kind read below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    return std::unexpected(ReadFailure{system_error_text(error), error == ENOENT || error == ENOTDIR});
  }
  auto close_with = [fd](std::string error) {
    ::close(fd);
    return std::unexpected(ReadFailure{std::move(error)});
  };
  struct stat info {};
  if (::fstat(fd, &info) != 0) return close_with(system_error_text(errno));
  if (S_ISDIR(info.st_mode)) return close_with(system_error_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return close_with(std::string(kNotARegularFile));
  const bool cut = longer == Longer::Cut;
  if (!cut && static_cast<std::uintmax_t>(info.st_size) > max_bytes) return close_with(std::string(kFileTooLarge));
  std::string content;
  content.reserve(std::min(static_cast<std::size_t>(info.st_size), max_bytes));
  char buffer[16384];
  while (!cut || content.size() < max_bytes) {
    const std::size_t wanted = cut ? std::min(sizeof buffer, max_bytes - content.size()) : sizeof buffer;
    const ssize_t n = ::read(fd, buffer, wanted);
    if (n < 0) {
      if (errno == EINTR) continue;
      return close_with(system_error_text(errno));
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (content.size() + static_cast<std::size_t>(n) > max_bytes) return close_with(std::string(kFileTooLarge));
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& path, std::size_t max_bytes) {
  auto content = read_regular_file(path, max_bytes);
  if (!content) return fail(std::move(content.error().error));
  return std::move(*content);
}

Result<std::string> read_file_head(const std::filesystem::path& path, std::size_t count) {
  auto content = read_regular_file(path, count, Longer::Cut);
  if (!content) return fail(std::move(content.error().error));
  return std::move(*content);
}

Result<std::optional<std::string>> read_file_if_present(const std::filesystem::path& path, std::size_t max_bytes) {
  auto content = read_regular_file(path, max_bytes);
  if (content) return std::optional<std::string>(std::move(*content));
  if (content.error().missing) return std::optional<std::string>();
  return fail(std::move(content.error().error));
}

Result<void> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(system_error_text(errno));
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

bool is_folder(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return false;
  struct stat info {};
  return ::stat(std::string(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view content) {
  const auto target = write_target(path);
  // A FIFO, device or folder where the file belongs was put there by someone else: renaming over
  // it would destroy it (or, through a link, a node of /dev).
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    return fail(S_ISDIR(existing.st_mode) ? system_error_text(EISDIR) : std::string(kNotARegularFile));
  }
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < kTempNameAttempts && fd < 0; ++attempt) {
    temp = temp_name_for(target);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return fail(system_error_text(errno));
  }
  if (fd < 0) return fail(system_error_text(EEXIST));

  auto abandon = [&](int error) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(system_error_text(error));
  };
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (::fchmod(fd, old.st_mode & 07777) != 0) return abandon(errno);
  }
  if (auto written = write_all(fd, content); !written) {
    ::close(fd);
    ::unlink(temp.c_str());
    return written;
  }
  if (::fsync(fd) != 0) return abandon(errno);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return fail(system_error_text(error));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return fail(system_error_text(error));
  }
  return {};
}

TemporaryFolder::TemporaryFolder(std::string_view prefix) {
  std::error_code error;
  std::filesystem::path parent = std::filesystem::temp_directory_path(error);
  if (error) parent = "/tmp";
  std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  else error_ = std::strerror(errno);
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace corvantel
