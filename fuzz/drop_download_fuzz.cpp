// Files dropped onto a page and files downloaded for it. Any server name, dropped path or path a
// page asks to open is handled without a crash, and:
// - a cleaned download name is one file name: never "", "." or "..", no "/", short enough that
//   the engine's partial file (the name and its suffix) fits in 255 bytes, UTF-8 when the
//   server's was; a free name is one that is not taken;
// - the drop payload is JSON with one entry for each dropped path;
// - only a file this shell saved, and only while the path still names that very file, reaches the
//   launcher or the file manager.
//
// Input: a download name, then paths, one a line, taken inside a small folder of fixture files
// (an image, a text file, a folder, a link, an empty file) so the fuzzer never reads elsewhere.

#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "base/file_io.hpp"
#include "base/unicode_text.hpp"
#include "desktop/downloads.hpp"
#include "desktop/drop.hpp"
#include "fuzz_input.hpp"
#include "platform/download_names.hpp"

namespace {

using namespace corvantel;

const std::string& fixture_folder() {
  static const TemporaryFolder run_folder("corvantel-drop-fuzz");
  static const std::string folder = [] {
    const std::filesystem::path& root = run_folder.path();
    if (root.empty()) std::abort();
    std::ofstream(root / "photo.PNG") << "\x89PNG\r\n\x1a\n";
    std::ofstream(root / "notes.md") << "# notes\n";
    std::ofstream(root / "empty");
    std::filesystem::create_directory(root / "folder.d");
    std::ofstream(root / "folder.d" / "inner.txt") << "inner";
    std::filesystem::create_symlink("notes.md", root / "link.json");
    std::filesystem::create_symlink("gone", root / "broken.gif");
    return root.string();
  }();
  return folder;
}

void clean_download_name(std::string_view suggested, const std::vector<std::string>& taken_names) {
  const std::string name = platform::safe_download_name(suggested);
  fuzz::require(!name.empty() && name != "." && name != "..", "a download name is a name");
  fuzz::require(name.find('/') == std::string::npos, "a download name holds no \"/\"");
  fuzz::require(name.size() <= platform::kMaxDownloadNameBytes, "a download name and its partial file fit");
  fuzz::require(!is_valid_utf8(suggested) || is_valid_utf8(name), "a UTF-8 name stays UTF-8");

  const std::set<std::string> taken(taken_names.begin(), taken_names.end());
  auto free = platform::free_download_name(name, [&](const std::string& candidate) { return taken.contains(candidate); });
  fuzz::require(free.has_value(), "a few taken names leave a free one");
  fuzz::require(!taken.contains(*free), "the free name is not taken");
  fuzz::require(free->size() <= platform::kMaxDownloadNameBytes, "the free name and its partial file fit");
  fuzz::require(free->find('/') == std::string::npos && *free != "." && *free != "..", "the free name is a name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::as_text(data, size);
  const auto newline = text.find('\n');
  const std::string_view suggested = text.substr(0, newline);
  std::vector<std::string> lines;
  for (std::size_t start = newline == std::string_view::npos ? text.size() + 1 : newline + 1; start <= text.size();) {
    const auto end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  clean_download_name(suggested, lines);

  std::vector<std::string> paths;
  for (const auto& line : lines) {
    // Kept inside the fixture folder: no way up, no NUL byte.
    if (line.find("..") != std::string::npos || line.find('\0') != std::string::npos) continue;
    paths.push_back(fixture_folder() + "/" + line);
  }
  const auto payload = nlohmann::json::parse(desktop::drop_payload(paths), nullptr, false);
  fuzz::require(payload.is_object() && payload["images"].is_array() && payload["paths"].is_array(),
                "the drop payload is the images and the paths");
  fuzz::require(payload["images"].size() + payload["paths"].size() == paths.size(), "one entry for each dropped path");

  desktop::Saved saved;
  const std::string notes = fixture_folder() + "/notes.md";
  const std::string inner = fixture_folder() + "/folder.d/inner.txt";
  saved.remember(notes, *desktop::regular_file_identity(notes));
  saved.remember(inner, *desktop::regular_file_identity(inner));
  // A saved file swapped for a link to it since.
  saved.remember(fixture_folder() + "/link.json", *desktop::regular_file_identity(notes));
  for (const auto& path : paths) {
    std::optional<std::string> handed_on;
    const desktop::FileOpeners openers{
        [&](const std::string& p) -> Result<void> { handed_on = p; return {}; },
        [&](const std::string& p) -> Result<void> { handed_on = p; return {}; },
    };
    auto answer = desktop::download_open(saved, openers, path);
    const auto saved_file = saved.find(path);
    if (handed_on) {
      fuzz::require(saved_file && desktop::regular_file_identity(*handed_on) == saved_file,
                    "only the very file saved is opened or shown");
    } else if (!saved_file) {
      fuzz::require(!answer && answer.error() == desktop::kNotDownloadedHere, "a path not saved is refused");
    }
  }
  return 0;
}
