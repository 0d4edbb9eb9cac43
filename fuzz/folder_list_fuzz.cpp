// Folder-list files ("recent-folders", "last-folder", "open-folders"): any text is read without a
// crash, and a list the shell writes reads back as the same list.
//
// The lines name folders that must exist; the fuzzer mostly finds "/" and "/tmp" and their
// spellings ("//tmp/", "/./tmp"), which is where the comparisons are subtle.

#include "desktop/recent.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  const auto folders = desktop::parse_folder_list(fuzz::as_text(data, size));
  for (std::size_t i = 0; i < folders.size(); ++i) {
    for (std::size_t j = i + 1; j < folders.size(); ++j) {
      fuzz::require(!desktop::same_folder_path(folders[i], folders[j]), "a list holds each folder once");
    }
  }
  fuzz::require(desktop::parse_folder_list(desktop::format_folder_list(folders)) == folders,
                "a written list reads back unchanged");
  auto recent = desktop::with_recent_folder(folders, "/tmp");
  fuzz::require(!recent.empty() && recent.size() <= desktop::kRecentFolderLimit, "the recent list is cut to its limit");
  return 0;
}
