// The process's own mount table, read for real: the lines this kernel writes parse, and a path
// is held by the mount it lies on.

#include "platform/mount_table.hpp"

#include <gtest/gtest.h>

namespace corvantel::platform {
namespace {

TEST(MountTable, ThisProcessesTableNamesTheMountsItsPathsLieOn) {
  const auto table = read_mountinfo();
  ASSERT_TRUE(table) << table.error();
  const auto proc = mount_holding(*table, "/proc/self/mountinfo");
  ASSERT_TRUE(proc);
  EXPECT_EQ(proc->point, "/proc");
  EXPECT_EQ(proc->fs_type, "proc");
  const auto root = mount_holding(*table, "/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->point, "/");
  EXPECT_FALSE(mount_holding(*table, "relative/path")) << "only absolute paths lie on a mount";
}

}  // namespace
}  // namespace corvantel::platform
