#include "update/installers.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file_io.hpp"
#include "base/unicode_text.hpp"
#include "platform/appimage_env.hpp"
#include "platform/child_command.hpp"
#include "update/appimage_file.hpp"

namespace corvantel::update {
namespace {

// pkexec answers 126 when the user dismissed the authentication dialog and 127 when the
// authorization was refused or could not be obtained.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;
// Enough for the tool's last complaint; a tool that writes more cannot grow the shell's memory.
constexpr std::size_t kKeptStderrBytes = 8 * 1024;
constexpr std::size_t kShownStderrLineChars = 300;

// The line that says what went wrong: the first that reports an error (dpkg and rpm end with a
// summary that only names the file), else the last one.
std::string_view complaint_line(std::string_view text) {
  std::string_view last;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    const std::string_view line = trim_white_space(text.substr(0, newline));
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    if (line.empty()) continue;
    if (line.find("error") != std::string_view::npos) return line;
    last = line;
  }
  return last;
}

// The tail of the child's stderr, read until it closes.
std::string read_stderr_tail(int fd) {
  std::string kept;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    kept.append(buffer, static_cast<std::size_t>(n));
    if (kept.size() > 2 * kKeptStderrBytes) kept.erase(0, kept.size() - kKeptStderrBytes);
  }
  return kept;
}

// The tool runs as its own child (behind the elevation, when there is one), owned and reaped here.
Result<void> run_tool(const std::vector<std::string>& argv, std::size_t elevation_length) {
  platform::ChildCommand command;
  command.program = argv.front();
  command.args.assign(argv.begin() + 1, argv.end());
  platform::clean_appimage_env(command);
  const std::string& tool = argv.at(elevation_length);
  auto child = platform::spawn_piped(command);
  if (!child) return fail("Could not run " + command.program + ": " + child.error());
  child->control.reset();  // nothing to say: a tool that asks reads end of file
  const std::string err = read_stderr_tail(child->output.get());
  child->output.reset();
  const auto status = child->process.wait();
  if (!status) return fail("Could not wait for " + command.program);
  if (status->exited_normally() && status->code == 0) return {};
  return fail(tool_failure_text(tool, *status, err, elevation_length > 0));
}

}  // namespace

std::vector<std::string> default_elevation() {
  if (::geteuid() == 0) return {};
  return {kPkexecProgram};
}

std::vector<std::string> package_install_argv(PackageKind kind, const std::filesystem::path& file,
                                              const std::vector<std::string>& elevation) {
  std::vector<std::string> argv = elevation;
  if (kind == PackageKind::Rpm) argv.insert(argv.end(), {kRpmProgram, "--upgrade", "--"});
  else argv.insert(argv.end(), {kDpkgProgram, "--install", "--"});
  argv.push_back(file.string());
  return argv;
}

std::string tool_failure_text(const std::string& tool, const platform::ExitStatus& status,
                              std::string_view stderr_text, bool elevated) {
  if (elevated && (status.code == kPkexecDismissed || status.code == kPkexecNotAuthorized)) {
    return kAuthenticationFailed;
  }
  std::string text = tool;
  if (status.signal != 0) text += " was stopped by signal " + std::to_string(status.signal);
  else text += " exited with status " + std::to_string(status.code);
  const std::string_view line = complaint_line(stderr_text);
  if (!line.empty()) text += ": " + shorten_text(lossy_utf8(line), kShownStderrLineChars);
  return text;
}

Result<void> install_package(PackageKind kind, std::string_view contents, const std::vector<std::string>& elevation) {
  if (kind != PackageKind::Deb && kind != PackageKind::Rpm) return fail("not a package kind that a tool installs");
  const TemporaryFolder staging("corvantel-update");
  if (staging.path().empty()) return fail("Could not make a folder for the update: " + staging.error());
  const auto file = staging.path() / (kind == PackageKind::Rpm ? "corvantel-desktop.rpm" : "corvantel-desktop.deb");
  if (auto written = replace_file(file, contents); !written) {
    return fail("Could not write the update to " + file.string() + ": " + written.error());
  }
  return run_tool(package_install_argv(kind, file, elevation), elevation.size());
}

Result<void> replace_appimage(const std::filesystem::path& appimage, std::string_view contents) {
  struct stat info {};
  if (::stat(appimage.c_str(), &info) != 0) {
    return fail("Could not find the AppImage " + appimage.string() + ": " + std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) return fail("The AppImage " + appimage.string() + " is not a file");
  // A feed entry may hold a package, a plain program, another machine's build or a file cut
  // short; such bytes in place of the AppImage would leave nothing that starts as this program.
  if (const auto reason = why_not_an_appimage_here(contents); !reason.empty()) {
    return fail("The update cannot replace the AppImage " + appimage.string() + ": " + std::string(reason));
  }
  if (auto replaced = replace_file(appimage, contents); !replaced) {
    return fail("Could not replace the AppImage " + appimage.string() + ": " + replaced.error());
  }
  return {};
}

std::optional<Installer> installer_for(PackageKind kind, std::optional<std::filesystem::path> appimage,
                                       std::vector<std::string> elevation) {
  switch (kind) {
    case PackageKind::Deb:
    case PackageKind::Rpm:
      return Installer([kind, elevation = std::move(elevation)](const ReadyUpdate& ready) {
        return install_package(kind, ready.contents, elevation);
      });
    case PackageKind::AppImage:
      if (!appimage) return std::nullopt;
      return Installer([path = std::move(*appimage)](const ReadyUpdate& ready) {
        return replace_appimage(path, ready.contents);
      });
    case PackageKind::Unmarked: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace corvantel::update
