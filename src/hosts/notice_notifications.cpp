#include "hosts/notice_notifications.hpp"

#include <array>
#include <mutex>
#include <utility>

#include "core/language.hpp"

namespace corvantel::hosts {
namespace {

constexpr std::string_view kPairRequestTitle = "{name} wants to pair with this computer";
constexpr std::string_view kPairRequestBody = "Open Corvantel to compare the six digits, then pair or not.";
constexpr std::string_view kPairingReplacedTitle = "Replaced the pairing with {name}";
constexpr std::string_view kPairingReplacedBody =
    "{name} paired with this computer again with a new code, in place of the pairing it had.";
constexpr std::string_view kOlderTitle = "{name} runs an older Corvantel";
constexpr std::string_view kOlderRuns = "{name} runs Corvantel {version}";
constexpr std::string_view kOlderBody = "{runs}, {left}. Update Corvantel there to have it.";
constexpr std::string_view kKeptAsideTitle = "Corvantel set aside a file it could not read";
constexpr std::string_view kKeptAsideBody =
    "{file} could not be read, so it was moved to {aside} as it was, and Corvantel went on without it.";
constexpr std::string_view kScheduleTemplate = "This schedule's timing can't be read: {field}; edit it";
constexpr std::string_view kFieldPlaceholder = "{field}";

struct OlderKind {
  std::string_view kind;
  std::string_view left;
};
constexpr std::array kOlderKinds = {
    OlderKind{"older-notices",
              "which keeps no notices: an answer from there comes back only while this computer's Corvantel runs on"},
    OlderKind{"older-lending", "which takes no lent sign-ins: work sent there runs only on its own sign-ins"},
    OlderKind{"older-move",
              "which keeps no permission mode with a moved session: it goes on there in that computer's own mode"},
};

struct TaskPrefixes {
  std::string_view kind;
  std::array<std::string_view, 3> prefixes;  // tried in order; empty entries end the list
};
constexpr std::array kTaskPrefixes = {
    TaskPrefixes{"finished", {"Done", "Needs you", {}}},
    TaskPrefixes{"failed", {"Failed", "Stopped by the action monitor", "Schedule can't run"}},
    TaskPrefixes{"question", {"Question", {}, {}}},
    TaskPrefixes{"approval", {"Approval needed", {}, {}}},
};

// What follows a task prefix in a host's title: a blank and a middle dot.
constexpr std::string_view kPrefixSeparator = " \u00B7";

std::optional<NoticeTexts> peer_texts(const ComputerOf& computer, std::string_view kind) {
  const PlaceholderPairs name = {{"name", computer.name}};
  if (kind == "pair-request") {
    return NoticeTexts{translate_and_fill(kPairRequestTitle, name), translate(kPairRequestBody)};
  }
  if (kind == "pairing-replaced") {
    return NoticeTexts{translate_and_fill(kPairingReplacedTitle, name), translate_and_fill(kPairingReplacedBody, name)};
  }
  for (const auto& older : kOlderKinds) {
    if (kind != older.kind) continue;
    std::string title = translate_and_fill(kOlderTitle, name);
    std::string runs = computer.version
                           ? translate_and_fill(kOlderRuns, {{"name", computer.name}, {"version", *computer.version}})
                           : title;
    std::string body = translate_and_fill(kOlderBody, {{"runs", std::move(runs)}, {"left", translate(older.left)}});
    return NoticeTexts{std::move(title), std::move(body)};
  }
  return std::nullopt;
}

std::string translated_title(std::string_view kind, const std::string& title) {
  for (const auto& task : kTaskPrefixes) {
    if (kind != task.kind) continue;
    for (std::string_view prefix : task.prefixes) {
      if (prefix.empty()) break;
      if (!title.starts_with(prefix)) continue;
      const std::string_view rest = std::string_view(title).substr(prefix.size());
      if (rest.empty() || rest.starts_with(kPrefixSeparator)) return translate(prefix) + std::string(rest);
    }
  }
  return title;
}

std::string translated_schedule_body(const std::string& body) {
  const std::size_t at = kScheduleTemplate.find(kFieldPlaceholder);
  const std::string_view before = kScheduleTemplate.substr(0, at);
  const std::string_view after = kScheduleTemplate.substr(at + kFieldPlaceholder.size());
  if (body.size() < before.size() + after.size() || !body.starts_with(before) || !body.ends_with(after)) return body;
  const std::string field = body.substr(before.size(), body.size() - before.size() - after.size());
  return translate_and_fill(kScheduleTemplate, {{"field", field}});
}

}  // namespace

std::optional<NoticeTexts> notice_texts(const Notice& notice) {
  const std::string_view kind = notice.kind ? std::string_view(*notice.kind) : std::string_view();
  std::optional<NoticeTexts> texts;
  if (notice.computer) texts = peer_texts(*notice.computer, kind);
  if (!texts && notice.kept && kind == "kept-aside") {
    texts = NoticeTexts{translate(kKeptAsideTitle),
                        translate_and_fill(kKeptAsideBody, {{"file", notice.kept->path}, {"aside", notice.kept->aside}})};
  }
  if (!texts) {
    if (!notice.title) return std::nullopt;
    std::string body = notice.body.value_or("");
    const auto own = notice.translations.find(std::string(language_code(current_language())));
    if (own != notice.translations.end() && !own->second.empty()) body = own->second;
    texts = NoticeTexts{*notice.title, std::move(body)};
  }
  // Work notices carry titles the host composed for that piece of work: left as they are.
  if (!notice.work) {
    texts->title = translated_title(kind, texts->title);
    if (kind == "failed" && !texts->body.empty()) texts->body = translated_schedule_body(texts->body);
  }
  return texts;
}

void handle_notice(HostRegistry& registry, const NoticeServices& services, const std::string& label,
                   std::uint64_t generation, std::string_view text) {
  const auto notice = read_notice(text);
  if (!notice) return;
  {
    std::lock_guard lock(registry.lock);
    Host* host = registry.current(label, generation);
    if (!host) return;
    if (notice->pending) host->pending = *notice->pending;
  }
  if (services.refresh_tray) services.refresh_tray();

  const auto texts = notice_texts(*notice);
  if (!texts) return;
  // The person is looking at this host's window: a notice it has already shown there is not
  // repeated, unless the host says the person has not seen it.
  const bool focused = services.window_has_focus && services.window_has_focus(label);
  if (focused && notice->viewed.value_or(true)) return;
  if (services.show_notification) services.show_notification(texts->title, texts->body);
}

}  // namespace corvantel::hosts
