#pragma once
// What makes a file an AppImage: an ELF program whose header carries the AppImage type mark,
// "AI" and the type 2 at bytes 8 to 10, in the ELF identification's ABI version and padding,
// which the system's loader does not look at.

#include <cstddef>
#include <string_view>

namespace corvantel::update {

// Enough of a file's start to tell whether it carries the mark.
inline constexpr std::size_t kAppImageMarkEnd = 11;

// Whether `head`, the start of a file, is an ELF file's start with the AppImage type 2 mark.
bool carries_appimage_mark(std::string_view head);

// Why `bytes` cannot take the place of an AppImage on this machine, or empty when they can: a
// whole ELF program of this machine's class, byte order and processor, with the AppImage mark,
// whose program and section header tables lie inside it.
std::string_view why_not_an_appimage_here(std::string_view bytes);

}  // namespace corvantel::update
