// The folders under src/ stack like floors, and an include may only point down (or within its
// own folder). A stray upward include compiles fine, so only this check keeps the picture true.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace corvantel {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, int> kFloors = {
    {"base", 1},  {"platform", 2}, {"context", 3}, {"core", 4}, {"hosts", 5},
    {"desktop", 6}, {"browser", 7}, {"update", 8},  {"app", 9},
};

TEST(Layers, EveryIncludeInSrcPointsDownOrWithinItsFolder) {
  const fs::path src = fs::path(CORVANTEL_SOURCE_DIR) / "src";
  const std::regex include_line(R"re(^\s*#\s*include\s+"([a-z_]+)/)re");
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const auto ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".hpp") continue;
    const std::string folder = fs::relative(entry.path(), src).begin()->string();
    const auto own = kFloors.find(folder);
    ASSERT_NE(own, kFloors.end()) << "a folder with no floor: src/" << folder;
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (!std::regex_search(line, m, include_line)) continue;
      const auto target = kFloors.find(m[1].str());
      if (target == kFloors.end()) continue;  // generated headers and the like
      EXPECT_LE(target->second, own->second)
          << fs::relative(entry.path(), src).string() << ":" << number << " includes upward: " << line;
    }
  }
  EXPECT_GT(files, 100);
}

}  // namespace
}  // namespace corvantel
