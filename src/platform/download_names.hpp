#pragma once
// Where a download is written: a name from the server made safe, inside the user's Downloads
// folder, never over a file that is there already. Plain decisions, tested without a display.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvantel::platform {

// The name used when the server's suggestion leaves nothing usable.
inline constexpr std::string_view kFallbackDownloadName = "download";
// The longest file name the usual Linux file systems take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;
// WebKitGTK (2.50) writes a download to its name followed by this, and renames the file to its
// name only once the transfer is complete. Both names must be file names the system takes.
inline constexpr std::string_view kPartialDownloadSuffix = ".wkdownload";
// The longest name a download gets, so that the engine's partial file can be written too.
inline constexpr std::size_t kMaxDownloadNameBytes = kMaxFileNameBytes - kPartialDownloadSuffix.size();
// "name (1).ext" up to this number; beyond it the download is not written.
inline constexpr int kMaxNameNumber = 9999;

// The server's suggested file name as one file name: every "/" removed, "", "." and ".." refused
// (the fallback name instead), and cut to kMaxDownloadNameBytes on a UTF-8 boundary, keeping a
// short extension.
std::string safe_download_name(std::string_view suggested);

// The line the log gets for a download the shell found no place for. It names the download by its
// address's origin only ("null" when the address has none): the rest of an address may carry a
// token.
std::string no_place_message(std::string_view address);

// `name`, or else "stem (1).ext", "stem (2).ext", … (the extension as `name_extension` reads it),
// the first one that `taken` does not report; each within kMaxDownloadNameBytes. None when every
// number up to kMaxNameNumber is taken.
std::optional<std::string> free_download_name(std::string_view name, const std::function<bool(const std::string&)>& taken);

}  // namespace corvantel::platform
