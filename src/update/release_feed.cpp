#include "update/release_feed.hpp"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "base/file_io.hpp"
#include "platform/mount_table.hpp"
#include "update/appimage_file.hpp"
#include "update/semver.hpp"

#ifndef CORVANTEL_PACKAGE_KIND
#define CORVANTEL_PACKAGE_KIND ""
#endif

namespace corvantel::update {
namespace {

using nlohmann::json;

constexpr std::size_t kShownErrorLength = 200;

std::string cut(std::string text) {
  if (text.size() <= kShownErrorLength) return text;
  text.resize(kShownErrorLength);
  return text + "\u2026";
}

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// APPDIR as a mount point is written: without trailing slashes. None for a relative one, or for
// the root folder, which holds every program and so names no AppImage.
std::optional<std::string> appdir_point(const std::string& appdir) {
  if (!appdir.starts_with('/')) return std::nullopt;
  std::string point = appdir;
  while (!point.empty() && point.back() == '/') point.pop_back();
  if (point.empty()) return std::nullopt;
  return point;
}

// Whether APPDIR is the mount point of the FUSE mount that holds the program, with the program
// below it.
bool runs_from_appdir_mount(const PackageKindInputs& inputs) {
  if (!inputs.appdir || !inputs.executable) return false;
  const auto point = appdir_point(*inputs.appdir);
  if (!point) return false;
  const std::string program = inputs.executable->string();
  const auto mount = platform::mount_holding(inputs.mountinfo, program);
  return mount && mount->point == *point && platform::is_fuse_kind(mount->fs_type) && program.size() > point->size();
}

bool names_an_appimage_file(const PackageKindInputs& inputs) {
  if (!inputs.appimage || !inputs.appimage->starts_with('/') || !inputs.read_head) return false;
  const auto head = inputs.read_head(*inputs.appimage, kAppImageMarkEnd);
  return head && carries_appimage_mark(*head);
}

// A string member that may be absent; an error when present with another type.
Result<std::optional<std::string>> optional_string(const json& object, const std::string& key) {
  auto it = object.find(key);
  if (it == object.end()) return std::optional<std::string>();
  if (!it->is_string()) return fail("invalid type for `" + key + "`: expected a string");
  return std::optional<std::string>(it->get<std::string>());
}

Result<std::string> required_string(const json& object, const std::string& key) {
  auto value = optional_string(object, key);
  if (!value) return fail(value.error());
  if (!*value) return fail("missing field `" + key + "`");
  return std::move(**value);
}

std::string key_list(const std::vector<std::string>& keys) {
  std::string out = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) out += (i ? ", \"" : "\"") + keys[i] + "\"";
  return out + "]";
}

struct Download {
  std::string url;
  std::string signature;
};

Result<Download> platform_download(const json& platforms, const std::vector<std::string>& keys) {
  for (const auto& key : keys) {
    auto entry = platforms.find(key);
    if (entry == platforms.end()) continue;
    if (!entry->is_object()) return fail("invalid type for platform `" + key + "`: expected a map");
    auto url = required_string(*entry, "url");
    if (!url) return fail(url.error());
    auto signature = required_string(*entry, "signature");
    if (!signature) return fail(signature.error());
    return Download{std::move(*url), std::move(*signature)};
  }
  return fail("None of the fallback platforms `" + key_list(keys) + "` were found in the response `platforms` object");
}

Result<Download> top_level_download(const json& feed) {
  auto url = optional_string(feed, "url");
  if (!url) return fail(url.error());
  if (!*url) return fail(kNoUrlField);
  auto signature = optional_string(feed, "signature");
  if (!signature) return fail(signature.error());
  if (!*signature) return fail(kNoSignatureField);
  return Download{std::move(**url), std::move(**signature)};
}

// --- RFC 3339 ---

bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
  if (at + count > text.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::string_view package_kind_name(PackageKind kind) {
  switch (kind) {
    case PackageKind::AppImage: return "appimage";
    case PackageKind::Deb: return "deb";
    case PackageKind::Rpm: return "rpm";
    case PackageKind::Unmarked: break;
  }
  return "";
}

PackageKind detect_package_kind(const PackageKindInputs& inputs) {
  if (runs_from_appdir_mount(inputs) && names_an_appimage_file(inputs)) return PackageKind::AppImage;
  if (inputs.build_mark == "deb") return PackageKind::Deb;
  if (inputs.build_mark == "rpm") return PackageKind::Rpm;
  return PackageKind::Unmarked;
}

namespace {

PackageKind read_running_package_kind() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  std::optional<std::filesystem::path> executable;
  if (!error) executable = program;
  auto appimage = env("APPIMAGE");
  auto appdir = env("APPDIR");
  // Without both variables no copy is an AppImage: the mount table need not be read.
  if (!appimage || !appdir) return detect_package_kind({appimage, appdir, CORVANTEL_PACKAGE_KIND, executable, {}, {}});
  // The runtime names the mount as it made it, under $TMPDIR, whose links the mount table shows
  // resolved.
  if (appdir->starts_with('/')) {
    const auto resolved = std::filesystem::canonical(*appdir, error);
    if (!error) appdir = resolved.string();
  }
  const auto mountinfo = platform::read_mountinfo();
  return detect_package_kind({appimage, appdir, CORVANTEL_PACKAGE_KIND, executable,
                              mountinfo ? std::string_view(*mountinfo) : std::string_view(),
                              [](const std::string& path, std::size_t count) -> std::optional<std::string> {
                                auto head = read_file_head(path, count);
                                if (!head) return std::nullopt;
                                return std::move(*head);
                              }});
}

}  // namespace

PackageKind running_package_kind() {
  // The kind of the running copy does not change while it runs; the updater's settings and its
  // installer both ask at start-up.
  static const PackageKind kind = read_running_package_kind();
  return kind;
}

std::string_view processor_name() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#else
  return "unknown";
#endif
}

std::vector<std::string> platform_keys(std::string_view processor, PackageKind kind) {
  const std::string base = "linux-" + std::string(processor);
  if (kind == PackageKind::Unmarked) return {base};
  return {base + "-" + std::string(package_kind_name(kind)), base};
}

Result<void> check_rfc3339(std::string_view text) {
  // full-date "T" partial-time time-offset, e.g. 2024-06-01T12:30:00.5+02:00
  int year, month, day, hour, minute, second;
  if (text.size() < 20) return fail("premature end of input");
  if (!digits(text, 0, 4, year) || text[4] != '-' || !digits(text, 5, 2, month) || text[7] != '-' ||
      !digits(text, 8, 2, day)) {
    return fail("input contains invalid characters");
  }
  const char t = text[10];
  if (t != 'T' && t != 't' && t != ' ') return fail("input contains invalid characters");
  if (!digits(text, 11, 2, hour) || text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
      !digits(text, 17, 2, second)) {
    return fail("input contains invalid characters");
  }
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
      second > 60) {
    return fail("input is out of range");
  }
  std::size_t at = 19;
  if (text[at] == '.') {
    const std::size_t start = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == start) return fail("input contains invalid characters");
  }
  if (at >= text.size()) return fail("premature end of input");
  if (text[at] == 'Z' || text[at] == 'z') {
    ++at;
  } else if (text[at] == '+' || text[at] == '-') {
    int offset_hour, offset_minute;
    if (at + 6 > text.size()) return fail("premature end of input");
    if (!digits(text, at + 1, 2, offset_hour) || text[at + 3] != ':' || !digits(text, at + 4, 2, offset_minute)) {
      return fail("input contains invalid characters");
    }
    if (offset_hour > 23 || offset_minute > 59) return fail("input is out of range");
    at += 6;
  } else {
    return fail("input contains invalid characters");
  }
  if (at != text.size()) return fail("trailing input");
  return {};
}

Result<std::optional<FoundUpdate>> read_release_feed(unsigned status, std::string_view body, const std::string& current,
                                                     const std::vector<std::string>& keys) {
  if (status == 204) return std::optional<FoundUpdate>();
  if (status < 200 || status > 299) return fail(kNoValidReleaseJson);

  json feed;
  try {
    feed = json::parse(body);
  } catch (const json::exception& error) {
    return fail(cut(error.what()));  // the reader's own words, with where it stopped
  }
  if (!feed.is_object()) return fail("invalid type: expected a release object");

  auto version_text = optional_string(feed, "version");
  if (!version_text) return fail(version_text.error());
  if (!*version_text) {
    version_text = optional_string(feed, "name");
    if (!version_text) return fail(version_text.error());
    if (!*version_text) return fail("missing field `version`");
  }
  auto version = parse_feed_version(**version_text);
  if (!version) return fail(version.error());

  auto notes = optional_string(feed, "notes");
  if (!notes) return fail(notes.error());
  auto pub_date = optional_string(feed, "pub_date");
  if (!pub_date) return fail(pub_date.error());
  if (*pub_date) {
    if (auto valid = check_rfc3339(**pub_date); !valid) return fail("invalid value for `pub_date`: " + valid.error());
  }

  Result<Download> download = fail("");
  if (auto platforms = feed.find("platforms"); platforms != feed.end()) {
    if (!platforms->is_object()) return fail("invalid type for `platforms`: expected a map");
    download = platform_download(*platforms, keys);
  } else {
    download = top_level_download(feed);
  }
  if (!download) return fail(download.error());

  auto running = parse_semver(current);
  if (!running) return fail("the running version is not a semantic version: " + running.error());
  if (compare_precedence(*version, *running) <= 0) return std::optional<FoundUpdate>();

  FoundUpdate found;
  found.version = version->text();
  found.current = current;
  found.download_url = std::move(download->url);
  found.signature = std::move(download->signature);
  found.notes = std::move(*notes);
  found.pub_date = std::move(*pub_date);
  return std::optional<FoundUpdate>(std::move(found));
}

}  // namespace corvantel::update
