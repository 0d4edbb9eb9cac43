#include "desktop/drop.hpp"

#include <glib.h>

#include <array>
#include <cstdio>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/file_io.hpp"
#include "base/path_names.hpp"
#include "base/unicode_text.hpp"
#include "core/page_events.hpp"

namespace corvantel::desktop {
namespace {

using nlohmann::json;

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kImageTypes{{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kDocumentTypes{{
    {"pdf", "application/pdf"},
    {"txt", "text/plain"},
    {"md", "text/markdown"},
    {"csv", "text/csv"},
    {"json", "application/json"},
    {"html", "text/html"},
}};

std::string base64(std::string_view bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(encoded);
  g_free(encoded);
  return out;
}

// The lower-cased extension of the path's last name (Unicode lower-casing, after invalid UTF-8
// is replaced), or none.
std::optional<std::string> lower_extension(const std::string& path) {
  auto name = last_name(path);
  if (!name) return std::nullopt;
  auto extension = name_extension(*name);
  if (!extension) return std::nullopt;
  const std::string text = lossy_utf8(*extension);
  gchar* lower = g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size()));
  std::string out(lower);
  g_free(lower);
  return out;
}

// The form every dropped path is reported in: absolute with links resolved, or as dropped when
// that fails (a broken link, a file gone since).
std::string canonical_or_given(const std::string& dropped) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(dropped, error);
  return error ? dropped : canonical.string();
}

json path_entry(const std::string& path, const std::optional<std::string>& extension) {
  std::error_code error;
  // A backslash is an ordinary byte of a Linux file name: the path is reported as it is, so it
  // names the dropped file and not another one.
  json entry = {{"path", lossy_utf8(path)}, {"folder", std::filesystem::is_directory(path, error)}};
  if (std::filesystem::is_regular_file(path, error)) {
    if (auto file = read_as_data_url(path, document_mime_type(extension))) {
      entry["name"] = std::move(file->name);
      entry["dataUrl"] = std::move(file->data_url);
    }
  }
  return entry;
}

}  // namespace

std::optional<std::string_view> image_mime_type(std::string_view extension) {
  for (const auto& [known, mime] : kImageTypes)
    if (extension == known) return mime;
  return std::nullopt;
}

std::string_view document_mime_type(std::optional<std::string_view> extension) {
  if (extension) {
    for (const auto& [known, mime] : kDocumentTypes)
      if (*extension == known) return mime;
  }
  return kOctetStream;
}

std::optional<InlineFile> read_as_data_url(const std::filesystem::path& path, std::string_view mime) {
  auto name = last_name(path.string());
  if (!name) return std::nullopt;
  auto content = read_whole_file(path, kInlineLimitBytes);
  if (!content) return std::nullopt;
  std::string url = "data:";
  url += mime;
  url += ";base64,";
  url += base64(*content);
  return InlineFile{lossy_utf8(*name), std::move(url)};
}

std::string drop_payload(const std::vector<std::string>& paths) {
  json images = json::array();
  json entries = json::array();
  for (const auto& dropped : paths) {
    const std::string path = canonical_or_given(dropped);
    const auto extension = lower_extension(path);
    if (auto mime = extension ? image_mime_type(*extension) : std::nullopt) {
      if (auto image = read_as_data_url(path, *mime)) {
        images.push_back({{"name", std::move(image->name)}, {"dataUrl", std::move(image->data_url)}});
        continue;
      }
    }
    entries.push_back(path_entry(path, extension));
  }
  // nlohmann's objects keep their keys sorted, which is the order the page is promised.
  return json{{"images", std::move(images)}, {"paths", std::move(entries)}}.dump();
}

std::string unread_drop_payload(const std::vector<std::string>& paths) {
  json entries = json::array();
  for (const auto& dropped : paths) entries.push_back({{"path", lossy_utf8(dropped)}, {"folder", false}});
  return json{{"images", json::array()}, {"paths", std::move(entries)}}.dump();
}

std::string drag_state_script(bool dragging) { return core::page_event_script(kDragEvent, dragging ? "true" : "false"); }

void handle_drag_drop(const DropServices& services, const std::string& label, const platform::DragDropEvent& event) {
  using Kind = platform::DragDropEvent::Kind;
  platform::WindowShell& shell = *services.shell;
  if (event.kind == Kind::Over || !shell.has_window(label)) return;
  // Up to 10 MiB per file is read and encoded: never on the main thread, which keeps drawing the
  // window meanwhile. Every report of the window waits behind the earlier ones, so neither the
  // next drop nor the next drag's state overtakes a drop whose files are still being read; the
  // shell's requests keep the order they are made in.
  auto report = [&shell, label, event](bool read_files) {
    shell.eval(label, drag_state_script(event.kind == Kind::Enter));
    if (event.kind != Kind::Drop) return;
    if (!read_files) {
      std::fprintf(stderr, "corvantel: no thread could be started to read a drop; its paths go to the page unread\n");
    }
    core::send_page_event_and_focus(shell, label, kDropEvent,
                                    read_files ? drop_payload(event.paths) : unread_drop_payload(event.paths));
  };
  // Without a thread (the system out of memory or threads) the report is sent from here, with
  // nothing read: the drop fails alone, as a drop of files that cannot be read does, and the
  // window's next report tries a thread again.
  services.run_in_order(label, [report] { report(true); }, [report] { report(false); });
}

void on_drag_drop(const DropServices& services, const std::string& label, const platform::DragDropEvent& event) {
  if (label.starts_with("browser-")) return;
  handle_drag_drop(services, label, event);
}

}  // namespace corvantel::desktop
