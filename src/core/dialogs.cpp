#include "core/dialogs.hpp"

#include <atomic>
#include <thread>

#include "base/fatal.hpp"
#include "base/unicode_text.hpp"
#include "core/language.hpp"

namespace corvantel::core {
namespace {

constexpr std::size_t kDialogMaxChars = 300;

constexpr const char* kOpenFolderTitle = "Open this folder?";
constexpr const char* kOpenFolderBody =
    "A link wants to open this folder in Corvantel:\n\n{folder}\n\nThe agent settings in this folder (its MCP "
    "servers, hooks, plugins and instructions) will run on this computer. Open only a folder you trust.";
constexpr const char* kOpenElsewhereTitle = "Open in another app?";
constexpr const char* kOpenElsewhereBody = "A page wants to open this in another app:\n\n{address}";
constexpr const char* kCancel = "Cancel";
constexpr const char* kOpen = "Open";

std::atomic<bool> g_link_dialog_shown{false};

void show_prompt(ConfirmPrompt prompt, DialogServices& services, std::function<void(const std::string&)> act) {
  if (!services.show_confirm) {
    clear_link_dialog_flag();
    return;
  }
  std::string target = prompt.target;
  auto answer = [target, act = std::move(act)](bool open) {
    clear_link_dialog_flag();
    if (open) act(target);
  };
  if (!services.show_confirm(prompt, translate(kCancel), translate(kOpen), std::move(answer))) clear_link_dialog_flag();
}

}  // namespace

bool raise_link_dialog_flag() { return !g_link_dialog_shown.exchange(true); }
void clear_link_dialog_flag() { g_link_dialog_shown.store(false); }
bool link_dialog_flag_raised() { return g_link_dialog_shown.load(); }

std::string shorten_for_dialog(const std::string& text) { return shorten_text(text, kDialogMaxChars); }

std::string folder_for_dialog(std::string_view folder) {
  return shorten_for_dialog(with_visible_controls(lossy_utf8(folder)));
}

ConfirmPrompt open_folder_prompt(const std::string& folder) {
  // The label shows the folder as text; "Open" opens it as it is.
  return {"main", translate(kOpenFolderTitle),
          translate_and_fill(kOpenFolderBody, {{"folder", folder_for_dialog(folder)}}), folder};
}

ConfirmPrompt open_elsewhere_prompt(const std::string& label, const std::string& address) {
  return {label, translate(kOpenElsewhereTitle),
          translate_and_fill(kOpenElsewhereBody, {{"address", shorten_for_dialog(address)}}), address};
}

void show_open_folder_prompt(ConfirmPrompt prompt, DialogServices& services) {
  show_prompt(std::move(prompt), services, [&services](const std::string& folder) {
    if (services.open_folder_path) services.open_folder_path(folder);
  });
}

void show_open_elsewhere_prompt(ConfirmPrompt prompt, DialogServices& services) {
  show_prompt(std::move(prompt), services, [&services](const std::string& address) {
    // A launcher failure is not shown: the user already chose, and the desktop reports its own.
    if (services.open_external_link) (void)services.open_external_link(address);
  });
}

void open_folder_path(const std::string& folder, std::function<void(std::string folder)> open_folder_thread) {
  // Open-folder starter: one per folder; ends when open_folder_thread returns.
  try {
    std::thread([folder, run = std::move(open_folder_thread)] {
      if (run) run(folder);
    }).detach();
  } catch (...) {
    fatal("failed to spawn thread");
  }
}

void choose_folder_dialog(DialogServices& services) {
  if (!services.post_to_main || !services.show_folder_picker) return;
  services.post_to_main([&services] {
    services.show_folder_picker([&services](std::optional<std::string> folder) { on_folder_picked(folder, services); });
  });
}

void on_folder_picked(std::optional<std::string> folder, DialogServices& services) {
  if (folder) {
    if (services.open_folder_path) services.open_folder_path(*folder);
    return;
  }
  if (services.any_window_open && !services.any_window_open() && services.open_main_window) services.open_main_window();
}

}  // namespace corvantel::core
