#include "platform/desktop_entries.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "base/file_io.hpp"
#include "platform/paths.hpp"

namespace corvantel::platform {
namespace {

// How every scheme-handler entry this shell writes begins: how it knows its own entry again.
constexpr std::string_view kSchemeHandlerEntryStart =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Corvantel\n"
    "Comment=Open Corvantel links\n";
constexpr std::size_t kEntryReadLimitBytes = 64 * 1024;

Result<std::filesystem::path> xdg_folder(const char* variable, const char* under_home, const char* leaf) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return std::filesystem::path(value) / leaf;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return fail("no home folder");
  return std::filesystem::path(home) / under_home / leaf;
}

// Written whole through a temporary file, so a crash leaves the old entry.
Result<void> write_whole(const std::filesystem::path& path, const std::string& text) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return fail(error.message());
  return replace_file(path, text);
}

}  // namespace

std::string quote_exec_argument(const std::string& argument) {
  // Inside double quotes, the Exec rules escape ", `, $ and \ with a backslash; "%" is doubled
  // because field codes start with it. The key-file layer then doubles every backslash again.
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += "\\\\";
    else if (c == '\n') escaped += "\\n";
    else if (c == '\t') escaped += "\\t";
    else if (c == '\r') escaped += "\\r";
    else escaped.push_back(c);
  }
  return escaped;
}

std::string scheme_handler_entry(const std::filesystem::path& program, const std::vector<std::string>& schemes) {
  std::string mime;
  for (const auto& scheme : schemes) mime += "x-scheme-handler/" + scheme + ";";
  return std::string(kSchemeHandlerEntryStart) +
         "Exec=" + quote_exec_argument(program.string()) + " %u\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "StartupWMClass=" + kAppIdentifier + "\n"
         "MimeType=" + mime + "\n";
}

std::optional<std::filesystem::path> installed_entry() {
  const char* value = std::getenv("XDG_DATA_DIRS");
  const std::string dirs = value != nullptr && *value != '\0' ? value : "/usr/local/share:/usr/share";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t colon = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path dir = dirs.substr(start, colon - start);
    start = colon + 1;
    if (!dir.is_absolute()) continue;
    const auto entry = dir / "applications" / kDesktopEntryName;
    std::error_code error;
    if (std::filesystem::is_regular_file(entry, error)) return entry;
  }
  return std::nullopt;
}

std::string login_entry(const std::filesystem::path& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Corvantel\n"
         "Comment=Start Corvantel at login\n"
         "Exec=" + quote_exec_argument(program.string()) + " --at-login\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

Result<std::filesystem::path> applications_folder() {
  return xdg_folder("XDG_DATA_HOME", ".local/share", "applications");
}

Result<std::filesystem::path> autostart_folder() { return xdg_folder("XDG_CONFIG_HOME", ".config", "autostart"); }

Result<void> register_scheme_handler(const std::filesystem::path& program, const std::vector<std::string>& schemes) {
  auto folder = applications_folder();
  if (!folder) return fail(folder.error());
  const auto user_entry = *folder / kDesktopEntryName;
  // An entry of the same id in the user's folder hides the installed one from every menu, so with
  // a package installed its own entry handles the links, and an entry this shell wrote before the
  // package came goes. An entry the user made stays.
  auto entry_path = installed_entry();
  if (entry_path) {
    if (auto text = read_whole_file(user_entry, kEntryReadLimitBytes); text && text->starts_with(kSchemeHandlerEntryStart)) {
      std::error_code ignored;
      std::filesystem::remove(user_entry, ignored);
    }
  } else {
    if (auto written = write_whole(user_entry, scheme_handler_entry(program, schemes)); !written) return written;
    entry_path = user_entry;
  }

  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry_path->c_str());
  if (info == nullptr) return fail("the desktop entry " + entry_path->string() + " is not valid");
  for (const auto& scheme : schemes) {
    GError* error = nullptr;
    const std::string type = "x-scheme-handler/" + scheme;
    if (!g_app_info_set_as_default_for_type(G_APP_INFO(info), type.c_str(), &error)) {
      std::string message = error->message;
      g_error_free(error);
      g_object_unref(info);
      return fail(message);
    }
  }
  g_object_unref(info);
  return {};
}

Result<void> enable_login_entry(const std::filesystem::path& program) {
  auto folder = autostart_folder();
  if (!folder) return fail(folder.error());
  return write_whole(*folder / kDesktopEntryName, login_entry(program));
}

Result<void> disable_login_entry() {
  auto folder = autostart_folder();
  if (!folder) return fail(folder.error());
  std::error_code error;
  std::filesystem::remove(*folder / kDesktopEntryName, error);
  if (error) return fail(error.message());
  return {};
}

Result<bool> login_entry_enabled() {
  auto folder = autostart_folder();
  if (!folder) return fail(folder.error());
  std::error_code error;
  bool exists = std::filesystem::exists(*folder / kDesktopEntryName, error);
  if (error) return fail(error.message());
  return exists;
}

}  // namespace corvantel::platform
