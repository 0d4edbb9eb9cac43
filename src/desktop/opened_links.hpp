#pragma once
// Links handed to the shell: those it was started with, and those the desktop opens while it
// runs ("deep-link://new-url", also a second start's sole link). Join and connect links go to
// the page of the folder window; a folder link opens a folder, but one that is not among the
// recent folders only after the person agrees in "Open this folder?", since the agent settings
// in a folder run on this computer.
//
// A folder link's folder is resolved to its canonical path (absolute, links followed) before
// anything else, and that path is what is compared with the recent folders, shown in the
// question and opened. A folder that does not resolve to a directory is reported at once. So
// the question never shows one folder and opens another, however long or crafted the link.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dialogs.hpp"
#include "desktop/connect.hpp"
#include "desktop/join.hpp"
#include "platform/serial_queues.hpp"

namespace corvantel::desktop {

// A payload larger than this is no list of links the shell acts on; it is dropped unread.
inline constexpr std::size_t kOpenedUrlsPayloadMaxBytes = 1024 * 1024;
// Events that may wait to be handled; one that finds this many waiting is dropped.
inline constexpr std::size_t kOpenedLinkEventsMaxWaiting = 32;

// How the confirmation waits for the window "main" it is shown over.
struct ConfirmTimings {
  std::chrono::milliseconds poll{50};
  std::chrono::milliseconds limit{20'000};
};

struct OpenedLinkServices {
  std::function<std::vector<std::string>()> recent_folders;
  std::function<void(const std::string& folder)> open_folder_path;
  // Tells the person, without waiting, in an error message; `closed` runs once when the message
  // goes, however it was answered or closed.
  std::function<void(const std::string& message, std::function<void()> closed)> show_error;
  // Creates the window "main" on the status page when there is none, else shows it.
  std::function<void()> open_main_window;
  std::function<bool(const std::string& label)> has_window;
  std::function<void(const std::string& label)> show_window;
  // Hands "Open this folder?" to the main thread; false when it cannot be handed over.
  std::function<bool(core::ConfirmPrompt prompt)> post_open_folder_prompt;
  // Runs the body on a new detached thread.
  std::function<void(std::function<void()> body)> spawn;
  // Opened-link events, handled one after another in the order they came, so a later link never
  // overtakes an earlier one: of two join (or connect) links the later one is left pending, and
  // the page hears them in order. At most kOpenedLinkEventsMaxWaiting wait; more are dropped.
  platform::SerialQueues queue{{}, kOpenedLinkEventsMaxWaiting};
  Joining* joining = nullptr;
  Connecting* connecting = nullptr;
  LinkDelivery delivery;
  ConfirmTimings timings;
};

// The canonical path of a folder named by a link (a relative one taken from the shell's current
// folder); none when it holds a NUL byte, does not exist or is not a directory.
std::optional<std::string> resolve_link_folder(const std::string& folder);

// Whether a folder link must be confirmed: only "corvantel" links are, and only when the folder
// equals no recent folder as bytes, as a path, or once resolved to its canonical path.
bool is_new_folder_link(std::string_view url, const std::string& folder, const std::vector<std::string>& recent);

// What becomes of a link that names a folder; none for a link that names none.
struct FolderLinkAction {
  enum class Kind { Open, Confirm, NotAFolder };
  Kind kind;
  std::string folder;  // canonical for Open and Confirm; as the link named it for NotAFolder
};
std::optional<FolderLinkAction> folder_link_action(std::string_view url, const std::vector<std::string>& recent);

// Any thread; no window work of its own. Each link in order: a join link, else a connect link,
// else a folder link, else nothing. The recent folders are read once, before the first link. A
// folder link whose folder cannot be opened gets an error message at once, unless another link
// dialog is up: then it is dropped, as any link that finds a link dialog up is.
void handle_opened_urls(const OpenedLinkServices& services, const std::vector<std::string>& urls, bool at_launch);

// Thread body, one per new folder link. Opens the main window unless the link came with the
// start (setup opens it then), waits for it (polls, up to the limit; then the link is dropped),
// shows it and asks "Open this folder?" over it, unless another link dialog is up.
void confirm_open_folder_thread(const OpenedLinkServices& services, const std::string& folder, bool at_launch);

// A payload of "deep-link://new-url": a JSON array of strings that are all absolute addresses,
// with nothing but white space around it. None for anything else, even one bad element.
std::optional<std::vector<std::string>> read_opened_urls(std::string_view payload);

// The listener of "deep-link://new-url": a payload that reads is queued, to be handled after the
// events before it on the queue's worker, so resolving a folder never holds up the thread that
// emitted the event; any other payload is dropped silently. An event dropped because too many
// wait is logged, one line each, so a link that did nothing leaves a trace; the line says how many
// links it held, never which (a link may carry a connect code).
void opened_urls_listener(const OpenedLinkServices& services, std::string_view payload);

// The links the shell was started with, in setup's order: new folder links go to
// handle_opened_urls as launch links; every other link's folder is returned, to be opened after
// the folder arguments; then every join link and then every connect link is delivered. Nothing
// opens the main window here: setup does that next.
std::vector<std::string> handle_launch_links(const OpenedLinkServices& services, const std::vector<std::string>& links);

}  // namespace corvantel::desktop
