#pragma once
// What the shell does with a "Notice: " line of a host: the host's waiting count goes to the
// tray, and at most one desktop notification is raised. Notices never reach a page.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/hosts.hpp"
#include "hosts/notices.hpp"

namespace corvantel::hosts {

struct NoticeTexts {
  std::string title;
  std::string body;  // empty when the notice has none
  bool operator==(const NoticeTexts&) const = default;
};

// The title and body in the current UI language: the shell's own texts for pairing, older peers
// and a file set aside, else the host's texts with the parts the shell knows translated. None
// when the host's texts have no title.
std::optional<NoticeTexts> notice_texts(const Notice& notice);

struct NoticeServices {
  std::function<void()> refresh_tray;
  // False for a missing window and when the question fails.
  std::function<bool(const std::string& label)> window_has_focus;
  // Hands title and body to the desktop's notification service; the outcome is not reported.
  std::function<void(const std::string& title, const std::string& body)> show_notification;
};

// Runs on the watch thread of the host `label` (generation `generation`) for the JSON after
// "Notice: ". Invalid records, unknown hosts and stale generations change nothing. The Hosts
// lock is held only to update the waiting count, never across the tray, focus or notification.
void handle_notice(HostRegistry& registry, const NoticeServices& services, const std::string& label,
                   std::uint64_t generation, std::string_view text);

}  // namespace corvantel::hosts
