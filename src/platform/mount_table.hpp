#pragma once
// The process's mount table as the kernel lists it in /proc/self/mountinfo: where each mount
// sits and what kind of file system it is.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace corvantel::platform {

struct Mount {
  std::string point;    // as seen from this process's root, the kernel's escapes decoded
  std::string fs_type;  // "ext4", "fuse", "fuse.sshfs", …
};

// One line of mountinfo: ID, parent ID, device, root, mount point, options, optional fields
// ending at "-", then the file-system type. None for a line without those fields.
std::optional<Mount> parse_mountinfo_line(std::string_view line);

// The mount an absolute path lies on: of the mounts at the path or at a folder above it, the one
// at the longest point, and of several at that point the last listed (it was mounted over the
// others). Lines that do not read as mounts are passed over.
std::optional<Mount> mount_holding(std::string_view mountinfo, std::string_view path);

// "fuse", and "fuse.<subtype>" as the kernel names a FUSE file system that gave its subtype.
bool is_fuse_kind(std::string_view fs_type);

// /proc/self/mountinfo, read as any outside file is: a regular file, up to a limit.
Result<std::string> read_mountinfo();

}  // namespace corvantel::platform
