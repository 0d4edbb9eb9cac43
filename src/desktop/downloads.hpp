#pragma once
// Files the app pages download: each is reported to the page that started it when it ends
// ("corvantel:download"), and the last 64 saved files may be opened or shown by the page through
// `download_open`. Only a file this shell saved can be opened that way.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "platform/window_shell.hpp"

namespace corvantel::desktop {

inline constexpr std::size_t kSavedLimit = 64;
inline constexpr std::string_view kDownloadEvent = "corvantel:download";
inline constexpr std::string_view kNotDownloadedHere = "Not a file downloaded here";
// The report's name when the download has no file name (translated).
inline constexpr std::string_view kUnnamedFile = "File";

// Opened with the desktop's default application; any other saved file is shown in its folder.
inline constexpr std::array<std::string_view, 46> kViewableExtensions{
    "pdf", "txt", "md",   "csv",  "tsv", "json", "xml",  "yaml", "yml",  "log",   "png",  "jpg",
    "jpeg", "gif", "webp", "heic", "svg", "bmp",  "tiff", "mp3",  "m4a",  "wav",   "aac",  "flac",
    "ogg", "mp4", "mov",  "m4v",  "webm", "doc", "docx", "xls",  "xlsx", "ppt",   "pptx", "pages",
    "numbers", "key", "rtf", "epub", "ics", "vcf", "zip", "gz", "tar", "tgz"};

// A saved path is in `paths` when some entry names it byte for byte or component by component.
bool path_in_list(const std::deque<std::string>& paths, std::string_view path);

// Which file a path named: a file put in another's place (a link, a copy) has another device or
// inode.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the regular file at `path` itself; none for a link (never followed), anything
// that is not a regular file, or nothing there.
std::optional<FileIdentity> regular_file_identity(const std::string& path);

// The files saved in this run (a managed state): oldest first, at most kSavedLimit, no two the
// same path. Each path keeps the identity of the file the download wrote there. Any thread.
class Saved {
 public:
  // Moves the path to the back (or adds it there) and drops the oldest beyond the limit.
  void remember(const std::string& path, FileIdentity file);
  // The file saved under `path` (compared as `path_in_list` compares), or none.
  std::optional<FileIdentity> find(std::string_view path) const;
  std::deque<std::string> files() const;

 private:
  struct Entry {
    std::string path;
    FileIdentity file;
  };
  mutable std::mutex lock_;
  std::deque<Entry> entries_;
};

// The downloads of one webview that have been requested and have not all ended, by address. The
// destination is remembered only while one download of the address runs: a second request of the
// same address forgets it, since either may finish first.
class PendingDownloads {
 public:
  void requested(const std::string& url, const std::optional<std::string>& destination);
  // Counts one of the address's downloads as ended; when that was the last one, forgets the
  // address and returns its remembered destination, if any.
  std::optional<std::string> finished(const std::string& url);

 private:
  struct Entry {
    std::optional<std::string> destination;
    unsigned count = 0;
  };
  std::mutex lock_;
  std::unordered_map<std::string, Entry> entries_;
};

// The detail of "corvantel:download": {"name","path"?,"success"} as compact JSON, keys sorted.
std::string download_report(const std::optional<std::string>& path, bool success);

// Main thread, in the webview's download hook. Finished: the file (the event's path, else the
// destination remembered for the address) is saved when the download succeeded and a regular file
// is there, and the page of `label` hears the report, whether it succeeded or not.
void handle_download_event(PendingDownloads& pending, const platform::DownloadEvent& event, Saved& saved,
                           platform::WindowShell& shell, const std::string& label);

struct FileOpeners {
  // The desktop's launcher, given the path as the page wrote it.
  std::function<Result<void>(const std::string& path)> open_with_desktop;
  // The file manager, given the canonical path, shows the file selected.
  std::function<Result<void>(const std::string& absolute_path)> reveal;
};

// The body of `download_open`, once its argument is read and the caller is checked: "Not a file
// downloaded here" unless the path is in `saved` and still names the very file the download
// wrote (not a link, not another file put in its place); a viewable file goes to the launcher,
// any other is shown in its folder. Null, or the launcher's, the file system's or the file
// manager's error. Blocks while the launcher or the file manager answers.
Result<nlohmann::json> download_open(const Saved& saved, const FileOpeners& openers, const std::string& path);

}  // namespace corvantel::desktop
