#pragma once
// Installing a verified release over the running copy, by the kind of copy it is: a .deb with
// dpkg, an .rpm with rpm (both elevated, both from a private staging file), or an AppImage
// replaced in place. Tools are named by absolute path and given an argument vector: no shell and
// no search path ever sees the release.
//
// Blocking (the tools and the file work): run on a worker thread, never on the GTK main thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/child_process.hpp"
#include "update/release_feed.hpp"
#include "update/updates.hpp"

namespace corvantel::update {

inline constexpr const char* kDpkgProgram = "/usr/bin/dpkg";
inline constexpr const char* kRpmProgram = "/usr/bin/rpm";
inline constexpr const char* kPkexecProgram = "/usr/bin/pkexec";
inline constexpr const char* kAuthenticationFailed = "Authentication failed or was cancelled";

// What runs before the tool to get administrator rights: pkexec, or nothing for a shell that
// already runs as root.
std::vector<std::string> default_elevation();

// The elevation, then the tool and its arguments for installing `file` (a .deb or an .rpm).
std::vector<std::string> package_install_argv(PackageKind kind, const std::filesystem::path& file,
                                              const std::vector<std::string>& elevation);

// The error for a tool that did not succeed: behind an elevation, pkexec's own statuses for a
// refused or cancelled authentication become kAuthenticationFailed; otherwise the tool, how it
// ended and what it wrote on stderr: the first line that reports an error, else the last line
// (cut short).
std::string tool_failure_text(const std::string& tool, const platform::ExitStatus& status,
                              std::string_view stderr_text, bool elevated);

// Writes the release to a private staging folder and installs it with the package tool.
Result<void> install_package(PackageKind kind, std::string_view contents, const std::vector<std::string>& elevation);

// Replaces the AppImage file (a link is followed and stays) with exactly `contents`: a temporary
// file in the same folder, the old file's mode, one atomic rename. The running copy keeps its
// mounted image; the next start runs the new one. Contents that are not a whole AppImage of this
// machine's kind (why_not_an_appimage_here) are refused and the file is left as it was.
Result<void> replace_appimage(const std::filesystem::path& appimage, std::string_view contents);

using Installer = std::function<Result<void>(const ReadyUpdate&)>;

// The installer for a copy of this kind; none for a copy built by hand (or an AppImage whose file
// is not known), which then answers that installing is not available in this build.
std::optional<Installer> installer_for(PackageKind kind, std::optional<std::filesystem::path> appimage,
                                       std::vector<std::string> elevation);

}  // namespace corvantel::update
