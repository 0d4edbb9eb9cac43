#include "update/appimage_file.hpp"

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace corvantel::update {
namespace {

constexpr std::string_view kAppImageMark("AI\x02", 3);
constexpr std::size_t kAppImageMarkAt = 8;
static_assert(kAppImageMarkAt + kAppImageMark.size() == kAppImageMarkEnd);

#if defined(__x86_64__)
constexpr std::uint16_t kThisMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t kThisMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr std::uint16_t kThisMachine = EM_386;
#elif defined(__arm__)
constexpr std::uint16_t kThisMachine = EM_ARM;
#elif defined(__riscv)
constexpr std::uint16_t kThisMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr std::uint16_t kThisMachine = EM_PPC64;
#elif defined(__s390x__)
constexpr std::uint16_t kThisMachine = EM_S390;
#else
#error "name this processor's ELF machine"
#endif
constexpr bool kSixtyFourBit = sizeof(void*) == 8;
constexpr unsigned char kThisClass = kSixtyFourBit ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kThisByteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
// Only this machine's class is accepted, so its structures read the header once the class and
// byte order are checked.
using Header = std::conditional_t<kSixtyFourBit, Elf64_Ehdr, Elf32_Ehdr>;
using SectionHeader = std::conditional_t<kSixtyFourBit, Elf64_Shdr, Elf32_Shdr>;

template <typename T>
T read_at(std::string_view bytes, std::uint64_t at) {
  T value{};
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// Whether a table of `count` entries of `entry_size` bytes from `offset` ends inside the file;
// an offset and size that wrap around count as past the end.
bool table_fits(std::uint64_t offset, std::uint64_t count, std::uint64_t entry_size, std::uint64_t file_size) {
  std::uint64_t length = 0;
  std::uint64_t end = 0;
  if (__builtin_mul_overflow(count, entry_size, &length) || __builtin_add_overflow(offset, length, &end)) return false;
  return end <= file_size;
}

// Whether both header tables lie inside the file. A count too large for the ELF header is kept
// in the first section header (the section count in its size, the program header count in its
// info), so that entry is read first when either says so.
bool headers_inside(std::string_view bytes, const Header& header) {
  std::uint64_t sections = header.e_shnum;
  std::uint64_t program_headers = header.e_phnum;
  const bool extended = (sections == 0 && header.e_shoff != 0) || program_headers == PN_XNUM;
  if (extended) {
    if (!table_fits(header.e_shoff, 1, sizeof(SectionHeader), bytes.size())) return false;
    const auto first = read_at<SectionHeader>(bytes, header.e_shoff);
    if (sections == 0) sections = first.sh_size;
    if (program_headers == PN_XNUM) program_headers = first.sh_info;
  }
  return table_fits(header.e_phoff, program_headers, header.e_phentsize, bytes.size()) &&
         table_fits(header.e_shoff, sections, header.e_shentsize, bytes.size());
}

}  // namespace

bool carries_appimage_mark(std::string_view head) {
  return head.size() >= kAppImageMarkEnd && head.substr(0, SELFMAG) == std::string_view(ELFMAG, SELFMAG) &&
         head.substr(kAppImageMarkAt, kAppImageMark.size()) == kAppImageMark;
}

std::string_view why_not_an_appimage_here(std::string_view bytes) {
  if (bytes.size() < sizeof(Header) || bytes.substr(0, SELFMAG) != std::string_view(ELFMAG, SELFMAG)) {
    return "it is not a program (no ELF header)";
  }
  if (static_cast<unsigned char>(bytes[EI_CLASS]) != kThisClass ||
      static_cast<unsigned char>(bytes[EI_DATA]) != kThisByteOrder) {
    return "it is a program for another kind of machine";
  }
  const auto header = read_at<Header>(bytes, 0);
  if (header.e_machine != kThisMachine) return "it is a program for another kind of machine";
  if (header.e_type != ET_EXEC && header.e_type != ET_DYN) {
    return "it is not a program that starts (no executable ELF file)";
  }
  if (!carries_appimage_mark(bytes)) return "it is not an AppImage (no AppImage mark)";
  if (!headers_inside(bytes, header)) return "it is cut short (its headers lie past its end)";
  return {};
}

}  // namespace corvantel::update
