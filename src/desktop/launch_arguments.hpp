#pragma once
// Launch arguments and opened links: which arguments name folders, and which link names a folder.

#include <optional>
#include <utility>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvantel::desktop {

// Walks launch arguments and yields those that name existing folders (links followed), joined
// to the working folder. Options ("-…") and links ("…://…") are never folders.
class FolderArgumentWalk {
 public:
  FolderArgumentWalk(std::span<const std::string> arguments, std::string working_folder)
      : rest_(arguments), working_folder_(std::move(working_folder)) {}

  std::optional<std::string> next_folder_argument();

 private:
  std::span<const std::string> rest_;
  std::string working_folder_;
};

// Every folder argument, in argument order. An empty argument gives the working folder with a
// trailing "/"; an absolute one replaces the working folder.
std::vector<std::string> folder_arguments(std::span<const std::string> arguments, const std::string& working_folder);

// The folder a link names: the first "folder" query value of corvantel://open (form-decoded,
// taken as it is: not expanded or resolved), or the local path of a file URL on this machine.
std::optional<std::string> folder_from_link(std::string_view url);

}  // namespace corvantel::desktop
