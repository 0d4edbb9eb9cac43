#include "desktop/downloads.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "base/path_names.hpp"
#include "base/unicode_text.hpp"
#include "core/language.hpp"
#include "core/page_events.hpp"

namespace corvantel::desktop {
namespace {

// An empty entry would make a name ending in a dot viewable.
static_assert(std::ranges::none_of(kViewableExtensions, &std::string_view::empty));

bool is_viewable(const std::string& path) {
  auto name = last_name(path);
  auto extension = name ? name_extension(*name) : std::nullopt;
  if (!extension || !is_valid_utf8(*extension)) return false;
  std::string lower(*extension);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return std::ranges::find(kViewableExtensions, lower) != kViewableExtensions.end();
}

}  // namespace

bool path_in_list(const std::deque<std::string>& paths, std::string_view path) {
  return std::ranges::any_of(paths, [&](const std::string& saved) { return same_path(saved, path); });
}

std::optional<FileIdentity> regular_file_identity(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

void Saved::remember(const std::string& path, FileIdentity file) {
  std::lock_guard guard(lock_);
  std::erase_if(entries_, [&](const Entry& saved) { return same_path(saved.path, path); });
  entries_.push_back({path, file});
  while (entries_.size() > kSavedLimit) entries_.pop_front();
}

std::optional<FileIdentity> Saved::find(std::string_view path) const {
  std::lock_guard guard(lock_);
  auto it = std::ranges::find_if(entries_, [&](const Entry& saved) { return same_path(saved.path, path); });
  if (it == entries_.end()) return std::nullopt;
  return it->file;
}

std::deque<std::string> Saved::files() const {
  std::lock_guard guard(lock_);
  std::deque<std::string> paths;
  for (const auto& entry : entries_) paths.push_back(entry.path);
  return paths;
}

void PendingDownloads::requested(const std::string& url, const std::optional<std::string>& destination) {
  std::lock_guard guard(lock_);
  auto [it, inserted] = entries_.try_emplace(url, Entry{destination, 1});
  if (!inserted) {
    ++it->second.count;
    it->second.destination.reset();
  }
}

std::optional<std::string> PendingDownloads::finished(const std::string& url) {
  std::lock_guard guard(lock_);
  auto it = entries_.find(url);
  if (it == entries_.end() || --it->second.count > 0) return std::nullopt;
  auto destination = std::move(it->second.destination);
  entries_.erase(it);
  return destination;
}

std::string download_report(const std::optional<std::string>& path, bool success) {
  auto name = path ? last_name(*path) : std::nullopt;
  nlohmann::json report = {{"name", name ? lossy_utf8(*name) : translate(kUnnamedFile)}, {"success", success}};
  if (path) report["path"] = lossy_utf8(*path);
  return report.dump();
}

void handle_download_event(PendingDownloads& pending, const platform::DownloadEvent& event, Saved& saved,
                           platform::WindowShell& shell, const std::string& label) {
  if (event.kind == platform::DownloadEvent::Kind::Requested) {
    pending.requested(event.url, event.path);
    return;
  }
  auto remembered = pending.finished(event.url);
  const std::optional<std::string> path = event.path ? event.path : remembered;
  if (event.success && path) {
    if (auto file = regular_file_identity(*path)) saved.remember(*path, *file);
  }
  core::send_page_event(shell, label, kDownloadEvent, download_report(path, event.success));
}

Result<nlohmann::json> download_open(const Saved& saved, const FileOpeners& openers, const std::string& path) {
  // Only the file the download wrote: whoever can write in the Downloads folder (another program,
  // an archive unpacked there) could put a link or another file at a saved path.
  const auto file = saved.find(path);
  if (!file || regular_file_identity(path) != file) return fail(std::string(kNotDownloadedHere));
  if (is_viewable(path)) {
    if (auto opened = openers.open_with_desktop(path); !opened) return fail(opened.error());
    return nullptr;
  }
  // The folder's canonical form and the file's own name: the file was just seen not to be a link,
  // and what the file manager gets is checked once more, as it may have changed meanwhile.
  const std::filesystem::path given(path);
  std::error_code error;
  const auto folder = std::filesystem::canonical(given.has_parent_path() ? given.parent_path() : ".", error);
  if (error) return fail(error.message());
  const std::string shown = (folder / given.filename()).string();
  if (regular_file_identity(shown) != file) return fail(std::string(kNotDownloadedHere));
  if (auto revealed = openers.reveal(shown); !revealed) return fail(revealed.error());
  return nullptr;
}

}  // namespace corvantel::desktop
