#pragma once
// The release feed: the JSON document the release server answers for one channel, read into a
// found release, "up to date", or the error text that reaches the update log. Also the platform
// keys the feed's "platforms" map is searched with, and the package kind of the running copy.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "update/updates.hpp"

namespace corvantel::update {

inline constexpr const char* kNoValidReleaseJson = "Could not fetch a valid release JSON from the remote";
inline constexpr const char* kNoUrlField = "the `url` field was not set on the updater response";
inline constexpr const char* kNoSignatureField = "the `signature` field was not set on the updater response";

// How the running copy was installed; it picks the installer and the feed's platform entry.
enum class PackageKind { Unmarked, AppImage, Deb, Rpm };

// "appimage", "deb", "rpm"; empty for a copy without a mark.
std::string_view package_kind_name(PackageKind kind);

struct PackageKindInputs {
  std::optional<std::string> appimage;  // $APPIMAGE
  std::optional<std::string> appdir;    // $APPDIR, its links resolved where they can be
  std::string_view build_mark;          // the build's package-kind setting: "deb", "rpm" or ""
  std::optional<std::filesystem::path> executable;  // the running program's file, a real path
  std::string_view mountinfo;                       // the process's mount table; empty when unread
  // The start of a regular file (links followed), at most `count` bytes; none for anything else.
  std::function<std::optional<std::string>(const std::string& path, std::size_t count)> read_head;
};

// An AppImage's runtime hands APPIMAGE and APPDIR to every program it starts, and children keep
// them, so the variables alone do not make a copy an AppImage. It is one only when APPDIR (less
// its trailing slashes) is the mount point of the FUSE mount that its own program file lies on,
// which is how the runtime mounts the image it runs, and APPIMAGE is an absolute path to a
// regular file that carries the AppImage mark. Otherwise a copy installed from a .deb or .rpm
// carries the kind its package build was configured with, and anything else is unmarked.
PackageKind detect_package_kind(const PackageKindInputs& inputs);
// The same for this process: its environment, its program file (/proc/self/exe), its mount table
// (/proc/self/mountinfo, read only when APPIMAGE and APPDIR are both set) and this build's
// CORVANTEL_PACKAGE_KIND; decided once, at the first call.
PackageKind running_package_kind();

// The processor as release keys name it ("x86_64" on x86-64), fixed when the program is built.
std::string_view processor_name();

// "linux-<processor>-<kind>", then "linux-<processor>"; only the second for an unmarked copy.
std::vector<std::string> platform_keys(std::string_view processor, PackageKind kind);

// Checks a timestamp in RFC 3339 form; the error says what is wrong.
Result<void> check_rfc3339(std::string_view text);

// The answer of the feed server: 204 means up to date (none); another 2xx is read as a feed;
// anything else is kNoValidReleaseJson. A found release is newer than `current` by semantic
// version precedence; an equal or older one is none.
Result<std::optional<FoundUpdate>> read_release_feed(unsigned status, std::string_view body, const std::string& current,
                                                     const std::vector<std::string>& keys);

}  // namespace corvantel::update
