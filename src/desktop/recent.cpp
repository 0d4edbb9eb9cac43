#include "desktop/recent.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/file_io.hpp"
#include "base/unicode_text.hpp"
#include "core/dialogs.hpp"
#include "core/language.hpp"
#include "platform/paths.hpp"

namespace corvantel::desktop {
namespace {

// Serialises read-modify-write of "recent-folders" within this process.
std::mutex g_recent_list_lock;

// Components as they count for path equality: a leading root, a leading ".", then every other
// non-empty part except ".".
std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  if (path.starts_with('/')) parts.push_back("/");
  std::size_t at = 0;
  bool first = true;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(at, end - at);
    if (!part.empty()) {
      if (part != "." || (first && parts.empty())) parts.push_back(part);
      first = false;
    }
    at = end + 1;
  }
  return parts;
}

// The text of a list file: empty when it is missing or not UTF-8 text (the next write starts the
// list afresh); none when it cannot be read at all (a FIFO, a device, an oversized file), which the
// shell then never writes over.
std::optional<std::string> read_list_text(const std::filesystem::path& path) {
  auto text = read_file_if_present(path);
  if (!text) return std::nullopt;
  if (!*text || !is_valid_utf8(**text)) return std::string();
  return std::move(**text);
}

std::string canonical_or_same(const std::string& folder) {
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr) return folder;
  return resolved;
}

}  // namespace

bool same_folder_path(std::string_view a, std::string_view b) {
  return a == b || path_components(a) == path_components(b);
}

std::vector<std::string> parse_folder_list(std::string_view text) {
  std::vector<std::string> kept;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(trim_white_space(text.substr(at, end - at)));
    at = end + 1;
    if (line.empty() || !is_folder(line)) continue;
    bool repeat = false;
    for (const auto& earlier : kept) repeat = repeat || same_folder_path(earlier, line);
    if (!repeat) kept.push_back(std::move(line));
  }
  return kept;
}

std::string format_folder_list(const std::vector<std::string>& folders) {
  std::string text;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (i > 0) text += '\n';
    text += lossy_utf8(folders[i]);
  }
  return text;
}

void write_folder_list(std::string_view file_name, const std::vector<std::string>& folders) {
  auto folder = platform::app_config_dir();
  if (!folder) return;
  std::error_code ignored;
  std::filesystem::create_directories(*folder, ignored);
  [[maybe_unused]] auto written = replace_file(*folder / file_name, format_folder_list(folders));
}

namespace {

struct RecentRead {
  std::vector<std::string> list;
  bool rewritable = true;  // "recent-folders" is missing or was read
};

RecentRead read_recent() {
  std::optional<std::string> recent = std::string();
  std::string last;
  if (auto folder = platform::app_config_dir()) {
    recent = read_list_text(*folder / kRecentFoldersFile);
    last = read_list_text(*folder / kLastFolderFile).value_or("");
  }
  auto list = parse_folder_list(recent.value_or("") + "\n" + last);
  if (list.size() > kRecentFolderLimit) list.resize(kRecentFolderLimit);
  return {std::move(list), recent.has_value()};
}

}  // namespace

std::vector<std::string> recent_folders() { return read_recent().list; }

std::vector<std::string> with_recent_folder(std::vector<std::string> list, const std::string& folder) {
  std::erase_if(list, [&](const std::string& entry) { return same_folder_path(entry, folder); });
  list.insert(list.begin(), folder);
  if (list.size() > kRecentFolderLimit) list.resize(kRecentFolderLimit);
  return list;
}

void record_recent_folder(const std::string& folder) {
  std::lock_guard lock(g_recent_list_lock);
  auto read = read_recent();
  if (!read.rewritable) return;
  write_folder_list(kRecentFoldersFile, with_recent_folder(std::move(read.list), folder));
}

std::string not_a_folder_message(std::string_view folder) {
  return translate_and_fill(kNotAFolderMessage, {{"folder", core::folder_for_dialog(folder)}});
}

void open_folder_thread(const OpenFolderServices& services, const std::string& folder) {
  const std::string path = canonical_or_same(folder);
  if (!is_folder(path)) {
    services.show_error(not_a_folder_message(path));
    return;
  }
  record_recent_folder(path);
  services.rebuild_menu_bar();
  if (services.create_main_window(path)) return;
  services.send_main_page_event_and_focus(kOpenFolderEvent, nlohmann::json(lossy_utf8(path)).dump());
  services.show_window("main");
}

}  // namespace corvantel::desktop
