#include "platform/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "base/file_io.hpp"
#include "base/strings.hpp"
#include "platform/paths.hpp"
#include "platform/unique_fd.hpp"

namespace corvantel::platform {
namespace {

constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;
constexpr int kTempNameAttempts = 16;

std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value != '/') return std::nullopt;
  return std::filesystem::path(value);
}

// The base folders in the order they are tried; the cache folder may be made.
struct Base {
  std::filesystem::path path;
  bool create = false;
};

std::vector<Base> base_folders() {
  std::vector<Base> bases;
  if (auto runtime = absolute_env("XDG_RUNTIME_DIR")) bases.push_back({*runtime, false});
  if (auto cache = absolute_env("XDG_CACHE_HOME")) bases.push_back({*cache, true});
  else if (auto home = home_dir()) bases.push_back({*home / ".cache", true});
  return bases;
}

std::string error_text(int error) { return std::strerror(error); }

Result<void> check_owned_and_closed(int fd, const std::filesystem::path& path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(concat(path.string(), ": ", error_text(errno)));
  if (info.st_uid != ::geteuid()) return fail(concat(path.string(), " is not the user's own"));
  if ((info.st_mode & kWritableByOthers) != 0) return fail(concat(path.string(), " is writable by others"));
  return {};
}

Result<UniqueFd> open_base(const Base& base) {
  UniqueFd fd(::open(base.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd && errno == ENOENT && base.create && ::mkdir(base.path.c_str(), kPrivateFolderMode) == 0) {
    fd.reset(::open(base.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  if (!fd) return fail(concat(base.path.string(), ": ", error_text(errno)));
  if (auto checked = check_owned_and_closed(fd.get(), base.path); !checked) return std::unexpected(checked.error());
  return fd;
}

// The application's folder in `base`, opened without following a link.
Result<UniqueFd> open_app_folder(int base, const std::filesystem::path& path) {
  if (::mkdirat(base, kAppIdentifier, kPrivateFolderMode) != 0 && errno != EEXIST) {
    return fail(concat(path.string(), ": ", error_text(errno)));
  }
  UniqueFd fd(::openat(base, kAppIdentifier, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    const int error = errno;
    return fail(error == ELOOP || error == ENOTDIR ? concat(path.string(), " is not a folder")
                                                   : concat(path.string(), ": ", error_text(error)));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(concat(path.string(), ": ", error_text(errno)));
  if (info.st_uid != ::geteuid()) return fail(concat(path.string(), " is not the user's own"));
  // The fd is the folder itself, so narrowing it cannot reach anything else.
  if ((info.st_mode & 077) != 0 && ::fchmod(fd.get(), kPrivateFolderMode) != 0) {
    return fail(concat(path.string(), ": ", error_text(errno)));
  }
  return fd;
}

Result<void> replace_in(int folder, std::string_view name, std::string_view content) {
  static std::atomic<unsigned> counter{0};
  std::string temp;
  UniqueFd fd;
  for (int attempt = 0; attempt < kTempNameAttempts && !fd; ++attempt) {
    temp = concat(".", name, ".tmp-", std::to_string(::getpid()), "-", std::to_string(counter.fetch_add(1)));
    fd.reset(::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode));
    if (!fd && errno != EEXIST) return fail(error_text(errno));
  }
  if (!fd) return fail(error_text(EEXIST));
  auto written = write_all(fd.get(), content);
  if (written && ::close(fd.release()) != 0) written = fail(error_text(errno));
  if (written && ::renameat(folder, temp.c_str(), folder, std::string(name).c_str()) != 0) {
    written = fail(error_text(errno));
  }
  if (!written) ::unlinkat(folder, temp.c_str(), 0);
  return written;
}

}  // namespace

Result<std::filesystem::path> write_private_file(std::string_view name, std::string_view content) {
  std::string problems;
  for (const auto& base : base_folders()) {
    const auto folder = base.path / kAppIdentifier;
    auto note = [&](const std::string& problem) { problems += (problems.empty() ? "" : "; ") + problem; };
    auto base_fd = open_base(base);
    if (!base_fd) {
      note(base_fd.error());
      continue;
    }
    auto app_fd = open_app_folder(base_fd->get(), folder);
    if (!app_fd) {
      note(app_fd.error());
      continue;
    }
    if (auto written = replace_in(app_fd->get(), name, content); !written) {
      return fail(concat((folder / name).string(), ": ", written.error()));
    }
    return folder / name;
  }
  return fail(problems.empty() ? std::string("no runtime or cache folder") : problems);
}

}  // namespace corvantel::platform
