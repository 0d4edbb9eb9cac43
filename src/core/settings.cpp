#include "core/settings.hpp"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "base/file_io.hpp"
#include "platform/paths.hpp"

namespace corvantel {
namespace {

// A settings file is flat; what the shell does not know may nest, but not without bound.
constexpr int kMaxSettingsLevels = 128;

constexpr std::array<std::string_view, 3> kThemeNames = {"system", "light", "dark"};
constexpr std::array<std::string_view, 6> kLanguageChoiceNames = {"system", "en", "ko", "ja", "zh", "es"};

// Messages, spelled as the user sees them.
std::string ignoring_line(std::string_view error) { return "Ignoring settings.json: " + std::string(error) + "\n"; }
std::string not_object_line(std::string_view key) {
  return "Not saving " + std::string(key) + ": settings.json is not a JSON object\n";
}
std::string unreadable_line(std::string_view key, std::string_view error) {
  return "Not saving " + std::string(key) + ": settings.json cannot be read (" + std::string(error) + ")\n";
}
std::string save_failed_line(std::string_view key, std::string_view error) {
  return "Could not save " + std::string(key) + " in settings.json: " + std::string(error) + "\n";
}

void print_line(const std::string& line) { std::fputs(line.c_str(), stderr); }

// Saves read the whole file and write it whole; serialising them keeps two overlapping saves in
// this process from losing a key.
std::mutex g_save_mutex;

template <std::size_t N>
std::string accepted_names(const std::array<std::string_view, N>& names) {
  std::string out;
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) out += i + 1 == N ? " or " : ", ";
    out += "`" + std::string(names[i]) + "`";
  }
  return out;
}

std::unexpected<std::string> wrong_type(json::Kind found, std::string_view expected, json::Position at) {
  return fail(json::Cursor::error_at(
      "invalid type: " + std::string(json::kind_name(found)) + ", expected " + std::string(expected), at));
}

Result<bool> read_flag(json::Cursor& cursor) {
  const auto at = cursor.position();
  auto kind = cursor.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind != json::Kind::Bool) return wrong_type(*kind, "a boolean", at);
  return cursor.read_bool();
}

Result<std::string> read_text(json::Cursor& cursor) {
  const auto at = cursor.position();
  auto kind = cursor.peek();
  if (!kind) return std::unexpected(kind.error());
  if (*kind != json::Kind::String) return wrong_type(*kind, "a string", at);
  return cursor.read_string();
}

template <typename T, std::size_t N>
Result<T> read_name(json::Cursor& cursor, std::string_view what, const std::array<std::string_view, N>& names,
                    std::optional<T> (*parse)(std::string_view)) {
  const auto at = cursor.position();
  auto text = read_text(cursor);
  if (!text) return std::unexpected(text.error());
  if (auto value = parse(*text)) return *value;
  return fail(json::Cursor::error_at(
      "unknown " + std::string(what) + " `" + *text + "`, expected " + accepted_names(names), at));
}

// One row per key, in table order: how to read it from the file and how to write it.
struct Field {
  std::string_view key;
  Result<void> (*read)(json::Cursor&, Settings&);
  json::Value (*write)(const Settings&);
};

#define FLAG_FIELD(key, member)                                            \
  Field {                                                                  \
    key,                                                                   \
        [](json::Cursor& c, Settings& s) -> Result<void> {                 \
          auto v = read_flag(c);                                           \
          if (!v) return std::unexpected(v.error());                       \
          s.member = *v;                                                   \
          return {};                                                       \
        },                                                                 \
        [](const Settings& s) { return json::Value::from_bool(s.member); } \
  }
#define TEXT_FIELD(key, member)                                              \
  Field {                                                                    \
    key,                                                                     \
        [](json::Cursor& c, Settings& s) -> Result<void> {                   \
          auto v = read_text(c);                                             \
          if (!v) return std::unexpected(v.error());                         \
          s.member = std::move(*v);                                          \
          return {};                                                         \
        },                                                                   \
        [](const Settings& s) { return json::Value::from_string(s.member); } \
  }

const std::array<Field, 13> kFields = {
    TEXT_FIELD("globalShortcut", global_shortcut),
    TEXT_FIELD("quickAsk", quick_ask),
    FLAG_FIELD("quickAskDoubleControl", quick_ask_double_control),
    FLAG_FIELD("tray", tray),
    FLAG_FIELD("checkForUpdates", check_for_updates),
    FLAG_FIELD("reopenFolders", reopen_folders),
    FLAG_FIELD("restartOnCrash", restart_on_crash),
    FLAG_FIELD("hideOnClose", hide_on_close),
    FLAG_FIELD("launchAtLogin", launch_at_login),
    Field{"theme",
          [](json::Cursor& c, Settings& s) -> Result<void> {
            auto v = read_name<Theme>(c, "theme", kThemeNames, parse_theme);
            if (!v) return std::unexpected(v.error());
            s.theme = *v;
            return {};
          },
          [](const Settings& s) { return json::Value::from_string(std::string(theme_name(s.theme))); }},
    Field{"language",
          [](json::Cursor& c, Settings& s) -> Result<void> {
            auto v = read_name<LanguageChoice>(c, "language", kLanguageChoiceNames, parse_language_choice);
            if (!v) return std::unexpected(v.error());
            s.language = *v;
            return {};
          },
          [](const Settings& s) { return json::Value::from_string(std::string(language_choice_name(s.language))); }},
    FLAG_FIELD("recordMeetings", record_meetings),
    TEXT_FIELD("meetingsFolder", meetings_folder),
};

#undef FLAG_FIELD
#undef TEXT_FIELD

Result<void> read_settings_object(json::Cursor& cursor, Settings& settings) {
  std::array<bool, kFields.size()> seen{};
  return cursor.read_object([&](const std::string& key, json::Position at) -> Result<void> {
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      if (kFields[i].key != key) continue;
      if (seen[i]) return fail(json::Cursor::error_at("duplicate field `" + key + "`", at));
      seen[i] = true;
      return kFields[i].read(cursor, settings);
    }
    return cursor.skip_value();
  });
}

Result<void> read_settings_array(json::Cursor& cursor, Settings& settings) {
  return cursor.read_array([&](std::size_t index) -> Result<void> {
    if (index >= kFields.size()) {
      return fail(json::Cursor::error_at("more than 13 values in the settings array", cursor.position()));
    }
    return kFields[index].read(cursor, settings);
  });
}

std::optional<std::filesystem::path> user_database_home() {
  // Only reached when HOME is unset or empty; getpwuid_r keeps this safe beside other threads.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  if (found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos; }

}  // namespace

std::optional<Theme> parse_theme(std::string_view name) {
  for (std::size_t i = 0; i < kThemeNames.size(); ++i) {
    if (kThemeNames[i] == name) return static_cast<Theme>(i);
  }
  return std::nullopt;
}

std::string_view language_choice_name(LanguageChoice choice) {
  return kLanguageChoiceNames[static_cast<std::size_t>(choice)];
}

std::optional<LanguageChoice> parse_language_choice(std::string_view name) {
  for (std::size_t i = 0; i < kLanguageChoiceNames.size(); ++i) {
    if (kLanguageChoiceNames[i] == name) return static_cast<LanguageChoice>(i);
  }
  return std::nullopt;
}

Settings default_settings() { return Settings{}; }

std::string settings_file_text(const Settings& settings) {
  json::Value object;
  object.kind = json::Kind::Object;
  for (const auto& field : kFields) object.members.emplace_back(std::string(field.key), field.write(settings));
  return json::write_pretty(object) + "\n";
}

Result<Settings> parse_settings(std::string_view text) {
  if (!json::is_valid_utf8(text)) return fail("invalid UTF-8");
  json::Cursor cursor(text);
  Settings settings = default_settings();
  const auto at = cursor.position();
  auto kind = cursor.peek();
  if (!kind) return std::unexpected(kind.error());
  Result<void> read;
  if (*kind == json::Kind::Object)
    read = read_settings_object(cursor, settings);
  else if (*kind == json::Kind::Array)
    read = read_settings_array(cursor, settings);
  else
    return wrong_type(*kind, "an object", at);
  if (!read) return std::unexpected(read.error());
  if (auto end = cursor.finish(); !end) return std::unexpected(end.error());
  return settings;
}

Settings load_settings() {
  auto path = config_file_path(kSettingsFileName);
  if (!path) return default_settings();
  auto text = read_whole_file(*path);
  if (!text || !json::is_valid_utf8(*text)) return default_settings();
  auto settings = parse_settings(*text);
  if (!settings) {
    print_line(ignoring_line(settings.error()));
    return default_settings();
  }
  return *settings;
}

std::optional<std::filesystem::path> ensure_settings_file() {
  auto path = config_file_path(kSettingsFileName);
  if (!path) return std::nullopt;
  struct stat status {};
  if (::stat(path->c_str(), &status) == 0) return path;
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  if (ec) return std::nullopt;
  if (!replace_file(*path, settings_file_text(default_settings()))) return std::nullopt;
  return path;
}

void save_setting(std::string_view key, const json::Value& value) {
  std::lock_guard lock(g_save_mutex);
  auto path = ensure_settings_file();
  if (!path) return;

  json::Value object;
  object.kind = json::Kind::Object;
  std::error_code ec;
  // A folder in its place: the write below reports why nothing can be saved.
  const bool folder = std::filesystem::is_directory(*path, ec);
  auto text = folder ? Result<std::string>(std::string()) : read_whole_file(*path);
  if (text && is_blank(*text)) {
    // A blank file holds nothing to keep.
  } else if (!text) {
    print_line(unreadable_line(key, text.error()));
    return;
  } else if (!json::is_valid_utf8(*text)) {
    print_line(unreadable_line(key, "invalid UTF-8"));
    return;
  } else {
    auto parsed = json::parse(*text, kMaxSettingsLevels);
    if (!parsed || parsed->kind != json::Kind::Object) {
      print_line(not_object_line(key));
      return;
    }
    object = std::move(*parsed);
  }

  std::map<std::string, json::Value> sorted;  // std::string compares bytes as unsigned values
  for (auto& [name, member] : object.members) sorted[name] = std::move(member);
  sorted[std::string(key)] = value;
  object.members.assign(sorted.begin(), sorted.end());

  if (auto written = replace_file(*path, json::write_pretty(object) + "\n"); !written) {
    print_line(save_failed_line(key, written.error()));
  }
}

std::optional<std::filesystem::path> config_file_path(std::string_view name) {
  if (auto folder = platform::app_config_dir()) return *folder / name;
  // The window shell's resolver gives none only without an absolute XDG_CONFIG_HOME and without
  // HOME; the user database's home is the last resort.
  if (auto home = user_database_home()) return *home / ".config" / platform::kAppIdentifier / name;
  return std::nullopt;
}

std::optional<std::filesystem::path> home_folder() { return platform::home_dir(); }

std::optional<std::filesystem::path> product_folder(const char* variable, std::string_view fallback,
                                                    const std::optional<std::filesystem::path>& home) {
  const char* value = std::getenv(variable);
  std::filesystem::path base;
  if (value != nullptr && !is_blank(value)) {
    base = value;
  } else if (home) {
    base = *home / fallback;
  } else {
    return std::nullopt;
  }
  return base / "corvantel";
}

std::optional<std::vector<std::string>> list_folder(const std::filesystem::path& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT) return std::vector<std::string>{};
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (true) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(json::to_valid_utf8(name));
  }
  ::closedir(dir);
  return names;
}

}  // namespace corvantel
