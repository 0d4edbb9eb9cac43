#pragma once
// A temporary HOME with its own XDG folders, for tests that touch the user's files.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "base/file_io.hpp"

namespace corvantel::test {

// The folder's path; throws when it could not be made.
const std::filesystem::path& made_folder(const TemporaryFolder& folder);

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path config_home() const { return root_ / "home/.config"; }
  std::filesystem::path data_home() const { return root_ / "home/.local/share"; }

  // HOME and XDG variables pointing into this tree.
  std::map<std::string, std::string> environment() const;
  // Sets them in this process (for in-process tests; restored on destruction).
  void apply();

 private:
  TemporaryFolder folder_{"corvantel-test"};
  std::filesystem::path root_ = made_folder(folder_);
  std::map<std::string, std::optional<std::string>> saved_;
};

// Writes `content` to `path`, creating parent folders.
void write_file(const std::filesystem::path& path, const std::string& content);
std::string read_file(const std::filesystem::path& path);

}  // namespace corvantel::test
