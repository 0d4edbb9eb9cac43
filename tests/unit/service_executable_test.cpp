#include "hosts/service_executable.hpp"

#include <gtest/gtest.h>

#include "support/temp_home.hpp"

namespace corvantel::hosts {
namespace {

TEST(ServiceExecutable, PrefersTheLibexecProgramAndFallsBackBesideTheShell) {
  test::TempHome tree;
  auto bin = tree.root() / "usr/bin";
  std::filesystem::create_directories(bin);
  EXPECT_EQ(service_executable_for(bin / "corvantel-desktop"), bin / "corvantel") << "no libexec program yet";

  std::filesystem::create_directories(tree.root() / "usr/libexec/corvantel/corvantel");
  EXPECT_EQ(service_executable_for(bin / "corvantel-desktop"), bin / "corvantel") << "a folder is not the program";

  std::filesystem::remove(tree.root() / "usr/libexec/corvantel/corvantel");
  test::write_file(tree.root() / "usr/libexec/corvantel/real", "#!/bin/sh\n");
  std::filesystem::create_symlink(tree.root() / "usr/libexec/corvantel/real",
                                  tree.root() / "usr/libexec/corvantel/corvantel");
  EXPECT_EQ(service_executable_for(bin / "corvantel-desktop"), tree.root() / "usr/libexec/corvantel/corvantel")
      << "a link to a regular file counts";
}

}  // namespace
}  // namespace corvantel::hosts
