#include "desktop/opened_links.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

#include "base/json_reader.hpp"
#include "base/unicode_text.hpp"
#include "desktop/launch_arguments.hpp"
#include "desktop/recent.hpp"
#include "platform/link_url.hpp"

namespace corvantel::desktop {
namespace {

constexpr std::string_view kLinkScheme = "corvantel";
constexpr const char* kMainLabel = "main";

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

// Absolute, with every link and "."/".." resolved; none when the path cannot be resolved.
std::optional<std::string> canonical_path(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  std::unique_ptr<char, FreeDeleter> resolved(::realpath(path.c_str(), nullptr));
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_corvantel_link(std::string_view url) {
  const auto parsed = platform::parse_link_url(url);
  return parsed && parsed->scheme == kLinkScheme;
}

void start_confirmation(const OpenedLinkServices& services, const std::string& folder, bool at_launch) {
  // Folder-link confirmation: started here for each new folder link; ends when the question has
  // been handed to the main thread, or when "main" did not come within the time limit.
  services.spawn([services, folder, at_launch] { confirm_open_folder_thread(services, folder, at_launch); });
}

void handle_folder_link(const OpenedLinkServices& services, const FolderLinkAction& action, bool at_launch) {
  switch (action.kind) {
    case FolderLinkAction::Kind::Open:
      services.open_folder_path(action.folder);
      return;
    case FolderLinkAction::Kind::Confirm:
      start_confirmation(services, action.folder, at_launch);
      return;
    case FolderLinkAction::Kind::NotAFolder:
      // A link dialog too: fifty links to missing folders show one message, not fifty.
      if (!core::raise_link_dialog_flag()) return;
      if (services.show_error) services.show_error(not_a_folder_message(action.folder), core::clear_link_dialog_flag);
      else core::clear_link_dialog_flag();
      return;
  }
}

std::string dropped_links_line(std::size_t links) {
  const std::string what = links == 1 ? "an opened link" : std::to_string(links) + " opened links";
  return "corvantel: dropped " + what + ": " + std::to_string(kOpenedLinkEventsMaxWaiting) +
         " earlier openings are still waiting\n";
}

}  // namespace

std::optional<std::string> resolve_link_folder(const std::string& folder) {
  auto canonical = canonical_path(folder);
  if (!canonical || !is_directory(*canonical)) return std::nullopt;
  return canonical;
}

bool is_new_folder_link(std::string_view url, const std::string& folder, const std::vector<std::string>& recent) {
  if (!is_corvantel_link(url)) return false;
  if (recent.empty()) return true;
  const auto canonical = canonical_path(folder);
  for (const auto& entry : recent) {
    if (same_folder_path(entry, folder)) return false;
    if (canonical && same_folder_path(entry, *canonical)) return false;
  }
  return true;
}

std::optional<FolderLinkAction> folder_link_action(std::string_view url, const std::vector<std::string>& recent) {
  auto folder = folder_from_link(url);
  if (!folder) return std::nullopt;
  auto resolved = resolve_link_folder(*folder);
  if (!resolved) return FolderLinkAction{FolderLinkAction::Kind::NotAFolder, std::move(*folder)};
  const bool confirm = is_new_folder_link(url, *resolved, recent);
  return FolderLinkAction{confirm ? FolderLinkAction::Kind::Confirm : FolderLinkAction::Kind::Open,
                          std::move(*resolved)};
}

void handle_opened_urls(const OpenedLinkServices& services, const std::vector<std::string>& urls, bool at_launch) {
  if (urls.empty()) return;
  // Once, before any link: a folder that a link of this call opens is not recent for the next.
  const std::vector<std::string> recent = services.recent_folders();
  for (const auto& url : urls) {
    if (auto origin = parse_join_link(url)) {
      if (services.joining) deliver_join_link(*services.joining, services.delivery, *origin);
    } else if (auto link = parse_connect_link(url)) {
      if (services.connecting) deliver_connect_link(*services.connecting, services.delivery, std::move(*link));
    } else if (auto action = folder_link_action(url, recent)) {
      handle_folder_link(services, *action, at_launch);
    }
  }
}

void confirm_open_folder_thread(const OpenedLinkServices& services, const std::string& folder, bool at_launch) {
  if (!at_launch) services.open_main_window();
  const auto began = std::chrono::steady_clock::now();
  while (!services.has_window(kMainLabel)) {
    if (std::chrono::steady_clock::now() - began >= services.timings.limit) return;
    std::this_thread::sleep_for(services.timings.poll);
  }
  services.show_window(kMainLabel);
  core::ConfirmPrompt prompt = core::open_folder_prompt(folder);
  // One link dialog at a time: a link that finds one up is dropped.
  if (!core::raise_link_dialog_flag()) return;
  if (!services.post_open_folder_prompt(std::move(prompt))) core::clear_link_dialog_flag();
}

std::optional<std::vector<std::string>> read_opened_urls(std::string_view payload) {
  if (payload.size() > kOpenedUrlsPayloadMaxBytes || !is_valid_utf8(payload)) return std::nullopt;
  json::Cursor cursor(payload);
  std::vector<std::string> urls;
  auto read = cursor.read_array([&](std::size_t) -> Result<void> {
    auto text = cursor.read_string();
    if (!text) return std::unexpected(text.error());
    if (!platform::parse_link_url(*text)) return fail("not an absolute address");
    urls.push_back(std::move(*text));
    return {};
  });
  if (!read || !cursor.finish()) return std::nullopt;
  return urls;
}

void opened_urls_listener(const OpenedLinkServices& services, std::string_view payload) {
  auto urls = read_opened_urls(payload);
  if (!urls || urls->empty()) return;
  const std::size_t links = urls->size();
  // The opened-links worker (the queue's thread) handles it; it ends when no event is left.
  if (!services.queue.run("opened-links",
                          [services, urls = std::move(*urls)] { handle_opened_urls(services, urls, false); })) {
    std::fputs(dropped_links_line(links).c_str(), stderr);
  }
}

std::vector<std::string> handle_launch_links(const OpenedLinkServices& services, const std::vector<std::string>& links) {
  if (links.empty()) return {};
  const std::vector<std::string> recent = services.recent_folders();
  std::vector<std::string> confirm;
  std::vector<std::string> folders;
  std::vector<std::string> others;
  for (const auto& link : links) {
    auto action = folder_link_action(link, recent);
    if (action && action->kind != FolderLinkAction::Kind::Open) {
      confirm.push_back(link);
      continue;
    }
    if (action) folders.push_back(action->folder);
    others.push_back(link);
  }
  handle_opened_urls(services, confirm, true);

  LinkDelivery at_launch = services.delivery;
  at_launch.open_main_window = nullptr;
  for (const auto& link : others) {
    if (auto origin = parse_join_link(link); origin && services.joining) {
      deliver_join_link(*services.joining, at_launch, *origin);
    }
  }
  for (const auto& link : others) {
    if (auto connect = parse_connect_link(link); connect && services.connecting) {
      deliver_connect_link(*services.connecting, at_launch, std::move(*connect));
    }
  }
  return folders;
}

}  // namespace corvantel::desktop
