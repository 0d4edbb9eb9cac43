#include "support/temp_home.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace corvantel::test {

const std::filesystem::path& made_folder(const TemporaryFolder& folder) {
  if (folder.path().empty()) throw std::runtime_error("no temporary folder: " + folder.error());
  return folder.path();
}

TempHome::TempHome() {
  std::filesystem::create_directories(config_home());
  std::filesystem::create_directories(data_home());
  std::filesystem::create_directories(root_ / "home/.cache");
  std::filesystem::create_directories(root_ / "runtime");
  std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
}

TempHome::~TempHome() {
  for (const auto& [name, value] : saved_) {
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
}

std::map<std::string, std::string> TempHome::environment() const {
  return {
      {"HOME", home().string()},
      {"XDG_CONFIG_HOME", config_home().string()},
      {"XDG_DATA_HOME", data_home().string()},
      {"XDG_CACHE_HOME", (root_ / "home/.cache").string()},
      {"XDG_RUNTIME_DIR", (root_ / "runtime").string()},
  };
}

void TempHome::apply() {
  for (const auto& [name, value] : environment()) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
  }
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace corvantel::test
