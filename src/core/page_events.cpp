#include "core/page_events.hpp"

#include <glib.h>

#include <filesystem>
#include <system_error>

namespace corvantel::core {

std::string page_event_script(std::string_view event, std::string_view detail) {
  std::string script = "window.dispatchEvent(new CustomEvent('";
  script += event;
  script += "', { detail: ";
  script += detail;
  script += " }))";
  return script;
}

void send_page_event(platform::WindowShell& shell, const std::string& label, std::string_view event,
                     std::string_view detail) {
  if (!shell.has_window(label)) return;
  shell.eval(label, page_event_script(event, detail));
}

void send_page_event_and_focus(platform::WindowShell& shell, const std::string& label, std::string_view event,
                               std::string_view detail) {
  send_page_event(shell, label, event, detail);
  if (shell.has_window(label)) shell.focus(label);
}

void show_window(platform::WindowShell& shell, const std::string& label) {
  // The shell's focus request unminimizes, shows and presents, in that order.
  if (shell.has_window(label)) shell.focus(label);
}

std::optional<std::string> target_window_label(const std::optional<std::string>& last_focused,
                                               const platform::WindowShell& shell) {
  if (last_focused && shell.has_window(*last_focused)) return last_focused;
  auto labels = shell.window_labels();
  if (labels.empty()) return std::nullopt;
  return labels.front();
}

std::string lossy_utf8(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] == '\0') {  // valid, but glib's validator refuses it
      out.push_back('\0');
      ++i;
      continue;
    }
    gunichar c = g_utf8_get_char_validated(bytes.data() + i, static_cast<gssize>(bytes.size() - i));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t length = static_cast<std::size_t>(g_utf8_skip[static_cast<unsigned char>(bytes[i])]);
    out.append(bytes.substr(i, length));
    i += length;
  }
  return out;
}

std::string folder_display_name(std::string_view path) {
  // Components as the path iterator sees them, with empty ones (repeated or trailing
  // separators) and "." inside the path left out.
  std::filesystem::path p{std::string(path)};
  std::filesystem::path last;
  for (const auto& part : p) {
    if (part.empty() || part == ".") continue;
    last = part;
  }
  std::string name = last.string();
  bool normal = !name.empty() && name != "/" && name != ".." && name != ".";
  return lossy_utf8(normal ? name : path);
}

std::optional<std::string> nth_recent_folder(const std::vector<std::string>& recent, std::size_t n) {
  if (n >= recent.size()) return std::nullopt;
  return recent[n];
}

void reveal_in_file_manager(const std::string& path,
                            const std::function<void(const std::string& file_uri)>& show_items) {
  std::error_code error;
  auto resolved = std::filesystem::canonical(std::filesystem::absolute(path, error), error);
  if (error || !show_items) return;
  gchar* uri = g_filename_to_uri(resolved.c_str(), nullptr, nullptr);
  if (!uri) return;
  std::string text(uri);
  g_free(uri);
  show_items(text);
}

}  // namespace corvantel::core
