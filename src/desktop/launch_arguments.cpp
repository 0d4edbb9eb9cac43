#include "desktop/launch_arguments.hpp"

#include "base/file_io.hpp"
#include "platform/link_url.hpp"

namespace corvantel::desktop {
namespace {

constexpr std::string_view kLinkScheme = "corvantel";
constexpr std::string_view kOpenHost = "open";
constexpr std::string_view kFolderKey = "folder";

}  // namespace

std::optional<std::string> FolderArgumentWalk::next_folder_argument() {
  while (!rest_.empty()) {
    const std::string& argument = rest_.front();
    rest_ = rest_.subspan(1);
    if (argument.starts_with('-')) continue;
    if (argument.find("://") != std::string::npos) continue;
    std::string joined;
    if (argument.starts_with('/')) {
      joined = argument;
    } else {
      joined = working_folder_;
      if (!joined.empty() && !joined.ends_with('/')) joined += '/';
      joined += argument;
    }
    if (is_folder(joined)) return joined;
  }
  return std::nullopt;
}

std::vector<std::string> folder_arguments(std::span<const std::string> arguments, const std::string& working_folder) {
  std::vector<std::string> folders;
  FolderArgumentWalk walk(arguments, working_folder);
  while (auto folder = walk.next_folder_argument()) folders.push_back(std::move(*folder));
  return folders;
}

std::optional<std::string> folder_from_link(std::string_view text) {
  const auto url = platform::parse_link_url(text);
  if (!url) return std::nullopt;
  if (url->scheme == kLinkScheme) {
    if (url->host != kOpenHost || !url->query) return std::nullopt;
    return platform::first_query_value(*url->query, kFolderKey);
  }
  return platform::file_url_path(*url);
}

}  // namespace corvantel::desktop
