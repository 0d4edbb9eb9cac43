// Which launch arguments are folders, and which links name a folder.

#include "desktop/launch_arguments.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_home.hpp"

namespace corvantel::desktop {
namespace {

namespace fs = std::filesystem;

TEST(LaunchArguments, FolderArgumentsAreExistingFoldersJoinedToTheWorkingFolder) {
  test::TempHome tree;
  const fs::path work = tree.root() / "work";
  fs::create_directories(work / "proj");
  fs::create_directories(tree.root() / "elsewhere");
  test::write_file(work / "notes.txt", "x");
  fs::create_directory_symlink(tree.root() / "elsewhere", work / "link");
  fs::create_directories(work / "-dash");
  const std::string w = work.string();

  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"empty argument is the working folder with a slash", {""}, {w + "/"}},
      {"options are skipped", {"-x", "--at-login", "-"}, {}},
      {"an option that names a folder is still an option", {"-dash"}, {}},
      {"links are skipped", {"a://b", "proj://x", "corvantel://open?folder=" + w}, {}},
      {"relative", {"proj"}, {w + "/proj"}},
      {"absolute replaces the working folder", {(tree.root() / "elsewhere").string()}, {(tree.root() / "elsewhere").string()}},
      {"a link to a folder is followed but kept as written", {"link"}, {w + "/link"}},
      {"a file is never a folder", {"notes.txt"}, {}},
      {"missing", {"nothing-here"}, {}},
      // A second start hands its arguments over as byte arrays, which may hold a NUL byte.
      {"a NUL byte after a folder name", {std::string("proj\0x", 6)}, {}},
      {"argument order is kept", {"proj", "--at-login", "", "link"}, {w + "/proj", w + "/", w + "/link"}},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_arguments(c.arguments, w), c.expected) << c.name;

  // The working folder may already end in "/".
  EXPECT_EQ(folder_arguments(std::vector<std::string>{"proj"}, w + "/"), std::vector<std::string>{w + "/proj"});
}

TEST(LaunchArguments, NextFolderArgumentStopsAfterTheLastFolder) {
  test::TempHome tree;
  const std::vector<std::string> arguments = {"-v", "", "missing"};
  FolderArgumentWalk walk(arguments, tree.root().string());
  EXPECT_EQ(walk.next_folder_argument(), tree.root().string() + "/");
  EXPECT_EQ(walk.next_folder_argument(), std::nullopt);
  EXPECT_EQ(walk.next_folder_argument(), std::nullopt);
}

TEST(LaunchArguments, FolderFromLink) {
  struct Case {
    const char* url;
    std::optional<std::string> folder;
  };
  const Case cases[] = {
      {"corvantel://open?folder=%2Fhome%2Fu%2Fp&folder=/other", "/home/u/p"},
      {"corvantel://open?x=1", std::nullopt},
      {"corvantel://open", std::nullopt},
      {"corvantel:open?folder=/p", std::nullopt},
      {"corvantel://join?folder=/p", std::nullopt},
      {"corvantel://OPEN?folder=/p", std::nullopt},
      {"CorVantel://open?folder=/p", "/p"},
      {"corvantel://open/?folder=/p", "/p"},
      {"corvantel://open?folder=~/p", "~/p"},
      {"corvantel://open?folder=rel/p", "rel/p"},
      {"corvantel://open?folder=", ""},
      {"corvantel://open?&&folder&folder=/late", ""},
      {"corvantel://open?folder=/my+proj%20x", "/my proj x"},
      {"corvantel://open?folder=/a%26b&other=1", "/a&b"},
      {"corvantel://open?folder=/p#folder=/q", "/p"},
      {"corvantel://open?folder=/bad%FF", "/bad\xEF\xBF\xBD"},
      {"corvantel://open?folder=/home/u/100%", "/home/u/100%"},
      {"corvantel://open?folder=/home/u/%zz%4", "/home/u/%zz%4"},
      {"corvantel://open?fol%64er=/p", "/p"},
      {"  corvantel://open?folder=/p  ", "/p"},
      {"file:///home/u/p", "/home/u/p"},
      {"file://localhost/home/u/p%20q", "/home/u/p q"},
      {"file://LOCALHOST/home/u", "/home/u"},
      {"file:///a/b/../c/./d", "/a/c/d"},
      {"file:///", "/"},
      {"file:///home/u/p?x#y", "/home/u/p"},
      {"file:///home/u/%C3%A9t%C3%A9", "/home/u/\xC3\xA9t\xC3\xA9"},
      {"file:///home/u/100%", "/home/u/100%"},
      {"file://example.com/home/u/p", std::nullopt},
      {"https://open/?folder=/p", std::nullopt},
      {"not a link", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_from_link(c.url), c.folder) << c.url;
}

}  // namespace
}  // namespace corvantel::desktop
