// Installing a verified release for real: the AppImage replaced on temporary files, the package
// tools behind a stand-in elevation that records what it was handed, and a real dpkg install of
// a small test package as root.

#include "update/installers.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>

#include "base/file_io.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace corvantel::update {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// The start of this test program's own file: an ELF header of this machine's kind.
std::string this_machines_header() {
  const auto header = read_file_head("/proc/self/exe", sizeof(Elf64_Ehdr));
  EXPECT_TRUE(header && header->size() == sizeof(Elf64_Ehdr));
  return header.value_or(std::string());
}

// A whole AppImage of this machine's kind, as small as one can be: this program's ELF header with
// the AppImage mark, one program header and one section header right after it, then the image.
std::string appimage_of(std::string_view image) {
  Elf64_Ehdr header{};
  std::memcpy(&header, this_machines_header().data(), sizeof header);
  std::memcpy(&header.e_ident[8], "AI\x02", 3);
  header.e_phoff = sizeof(Elf64_Ehdr);
  header.e_phentsize = sizeof(Elf64_Phdr);
  header.e_phnum = 1;
  header.e_shoff = sizeof(Elf64_Ehdr) + sizeof(Elf64_Phdr);
  header.e_shentsize = sizeof(Elf64_Shdr);
  header.e_shnum = 1;
  header.e_shstrndx = SHN_UNDEF;
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes += std::string(sizeof(Elf64_Phdr) + sizeof(Elf64_Shdr), '\0');
  return bytes + std::string(image);
}

// The same with its ELF header changed.
std::string appimage_with(const std::function<void(Elf64_Ehdr&)>& change) {
  std::string bytes = appimage_of("image");
  Elf64_Ehdr header{};
  std::memcpy(&header, bytes.data(), sizeof header);
  change(header);
  std::memcpy(bytes.data(), &header, sizeof header);
  return bytes;
}

// The whole file of the C library this test runs with: a shared library of this machine's kind.
std::string shared_library() {
  Dl_info info{};
  EXPECT_NE(::dladdr(reinterpret_cast<void*>(&::getpid), &info), 0);
  return info.dli_fname != nullptr ? read_file(info.dli_fname) : std::string();
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

TEST(AppImageInstall, ReplacesTheFileWithTheExactBytesKeepingItsModeInOneRename) {
  // Bytes a text path would mangle: NULs, a lone CR, invalid UTF-8, and enough of them to span writes.
  const std::string release = appimage_of(std::string("\0\r\xff\xfe", 4) + std::string(3 * 1024 * 1024, '\0') + "end");
  const struct {
    const char* name;
    unsigned mode;
    bool through_link;
  } cases[] = {
      {"an executable for everyone", 0755, false},
      {"an executable for its owner only", 0700, false},
      {"a link to the AppImage: the file is replaced, the link stays", 0750, true},
  };
  for (const auto& c : cases) {
    test::TempHome tree;
    const fs::path folder = tree.root() / "Applications";
    const fs::path file = folder / "Corvantel-x86_64.AppImage";
    write_file(file, "old release");
    fs::permissions(file, static_cast<fs::perms>(c.mode));
    fs::path given = file;
    if (c.through_link) {
      given = tree.root() / "corvantel";
      fs::create_symlink(file, given);
    }
    // The running copy keeps reading the file it started from: the new bytes arrive as a new file.
    const int old_fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(old_fd, 0);

    ASSERT_TRUE(replace_appimage(given, release)) << c.name;
    EXPECT_EQ(read_file(file), release) << c.name;
    EXPECT_EQ(mode_of(file), c.mode) << c.name;
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"Corvantel-x86_64.AppImage"}) << c.name << ": no temporary left";
    if (c.through_link) {
      EXPECT_TRUE(fs::is_symlink(given)) << c.name;
    }
    char old[16] = {};
    EXPECT_EQ(::pread(old_fd, old, sizeof old, 0), 11) << c.name;
    EXPECT_EQ(std::string(old, 11), "old release") << c.name;
    ::close(old_fd);
  }
}

TEST(AppImageInstall, OnlyAWholeAppImageOfThisMachinesKindReplacesTheAppImage) {
  const std::string appimage = appimage_of("squashfs image");
  auto with_byte = [&](std::size_t at, unsigned char value) {
    std::string changed = appimage;
    changed[at] = static_cast<char>(value);
    return changed;
  };
  // A small program that the linker made, of this machine's kind.
  const std::string plain_program = read_file(CORVANTEL_FAKE_SERVICE);
  ASSERT_GT(plain_program.size(), sizeof(Elf64_Ehdr));
  const std::string library = shared_library();
  ASSERT_GT(library.size(), sizeof(Elf64_Ehdr));
  const std::string not_a_program = "it is not a program (no ELF header)";
  const std::string other_machine = "it is a program for another kind of machine";
  const std::string not_an_appimage = "it is not an AppImage (no AppImage mark)";
  const std::string cut_short = "it is cut short (its headers lie past its end)";
  const struct {
    const char* name;
    std::string release;
    std::string reason;  // empty: replaced
  } cases[] = {
      {"a whole AppImage of this machine's kind", appimage, ""},
      {"an AppImage cut short after its header", appimage.substr(0, sizeof(Elf64_Ehdr)), cut_short},
      {"an AppImage cut short in its section header", appimage.substr(0, appimage.size() - 20), cut_short},
      {"a plain program without the mark", plain_program, not_an_appimage},
      {"a program with the mark, its own headers inside", [&] {
         std::string marked = plain_program;
         marked.replace(8, 3, "AI\x02");
         return marked;
       }(), ""},
      {"a program with the mark, cut short after its header", [&] {
         std::string marked = plain_program.substr(0, 4096);
         marked.replace(8, 3, "AI\x02");
         return marked;
       }(), cut_short},
      {"a shared library", library, not_an_appimage},
      {"a type 1 AppImage's mark", with_byte(10, 0x01), not_an_appimage},
      {"section headers whose end wraps around",
       appimage_with([](Elf64_Ehdr& h) { h.e_shoff = ~std::uint64_t{0} - 8; }), cut_short},
      {"program headers whose end wraps around",
       appimage_with([](Elf64_Ehdr& h) { h.e_phoff = ~std::uint64_t{0} - sizeof(Elf64_Phdr) / 2; }), cut_short},
      {"a section count kept in the first section header, past the end", [&] {
         std::string bytes = appimage_with([](Elf64_Ehdr& h) { h.e_shnum = 0; });
         Elf64_Shdr first{};
         first.sh_size = 1000;
         std::memcpy(bytes.data() + sizeof(Elf64_Ehdr) + sizeof(Elf64_Phdr), &first, sizeof first);
         return bytes;
       }(), cut_short},
      {"a Debian package from the wrong feed entry", "!<arch>\ndebian-binary   1718000000  0     0     100644  4         `\n2.0\n",
       not_a_program},
      {"an empty file", "", not_a_program},
      {"an ELF header cut short", appimage.substr(0, 20), not_a_program},
      {"another processor", with_byte(EI_NIDENT + 2, appimage[EI_NIDENT + 2] == 0x3e ? 0xb7 : 0x3e), other_machine},
      {"a 32-bit program", with_byte(EI_CLASS, ELFCLASS32), other_machine},
      {"the other byte order", with_byte(EI_DATA, ELFDATA2MSB), other_machine},
      {"an object file", with_byte(EI_NIDENT, ET_REL), "it is not a program that starts (no executable ELF file)"},
  };
  for (const auto& c : cases) {
    test::TempHome tree;
    const fs::path folder = tree.root() / "Applications";
    const fs::path file = folder / "Corvantel-x86_64.AppImage";
    write_file(file, "the working AppImage");
    auto replaced = replace_appimage(file, c.release);
    if (c.reason.empty()) {
      EXPECT_TRUE(replaced) << c.name << ": " << replaced.error();
      EXPECT_EQ(read_file(file), c.release) << c.name;
      continue;
    }
    ASSERT_FALSE(replaced) << c.name;
    EXPECT_EQ(replaced.error(), "The update cannot replace the AppImage " + file.string() + ": " + c.reason) << c.name;
    EXPECT_EQ(read_file(file), "the working AppImage") << c.name;
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"Corvantel-x86_64.AppImage"}) << c.name;
  }
}

TEST(AppImageInstall, ANameThatIsNoFileFailsAndWritesNothing) {
  test::TempHome tree;
  fs::create_directories(tree.root() / "folder.AppImage");
  const auto before = names_in(tree.root());
  const struct {
    const char* name;
    fs::path path;
    std::string error;
  } cases[] = {
      {"missing", tree.root() / "gone.AppImage",
       "Could not find the AppImage " + (tree.root() / "gone.AppImage").string() + ": No such file or directory"},
      {"a folder", tree.root() / "folder.AppImage",
       "The AppImage " + (tree.root() / "folder.AppImage").string() + " is not a file"},
  };
  for (const auto& c : cases) {
    auto replaced = replace_appimage(c.path, "new");
    ASSERT_FALSE(replaced) << c.name;
    EXPECT_EQ(replaced.error(), c.error) << c.name;
  }
  EXPECT_EQ(names_in(tree.root()), before);
}

// A stand-in for pkexec: records its arguments, the staged file's bytes and its folder's mode,
// complains on stderr and exits with the status the test chose.
struct RecordingElevation {
  test::TempHome tree;
  fs::path program = tree.root() / "elevate";
  fs::path record = tree.root() / "argv";
  fs::path copy = tree.root() / "staged-copy";

  explicit RecordingElevation(int status) {
    write_file(program, "#!/bin/sh\n"
                        "printf '%s\\n' \"$@\" > '" + record.string() + "'\n"
                        "last=$(eval echo \\${$#})\n"
                        "cp \"$last\" '" + copy.string() + "'\n"
                        "stat -c %a \"$(dirname \"$last\")\" >> '" + record.string() + "'\n"
                        "echo 'reading the archive' >&2\n"
                        "echo 'dpkg: error: the archive is damaged' >&2\n"
                        "echo 'Errors were encountered while processing:' >&2\n"
                        "exit " + std::to_string(status) + "\n");
    fs::permissions(program, fs::perms::owner_all);
  }
  std::vector<std::string> recorded() const {
    std::vector<std::string> lines;
    std::istringstream in(read_file(record));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST(PackageInstall, TheToolGetsAnArgumentVectorAndTheExactBytesFromAPrivateFolderThatIsRemovedAfterwards) {
  const std::string release("!<arch>\ndebian-binary\0\xff", 23);
  const struct {
    const char* name;
    PackageKind kind;
    int status;
    std::vector<std::string> tool_args;
    std::string error;
  } cases[] = {
      {"deb installed", PackageKind::Deb, 0, {"/usr/bin/dpkg", "--install", "--"}, ""},
      {"rpm installed", PackageKind::Rpm, 0, {"/usr/bin/rpm", "--upgrade", "--"}, ""},
      {"authentication dismissed", PackageKind::Deb, 126, {"/usr/bin/dpkg", "--install", "--"},
       "Authentication failed or was cancelled"},
      {"authorization refused", PackageKind::Rpm, 127, {"/usr/bin/rpm", "--upgrade", "--"},
       "Authentication failed or was cancelled"},
      {"the tool failed: its last complaint", PackageKind::Deb, 1, {"/usr/bin/dpkg", "--install", "--"},
       "/usr/bin/dpkg exited with status 1: dpkg: error: the archive is damaged"},
  };
  for (const auto& c : cases) {
    RecordingElevation elevation(c.status);
    auto installed = install_package(c.kind, release, {elevation.program.string()});
    EXPECT_EQ(installed ? "" : installed.error(), c.error) << c.name;

    const auto recorded = elevation.recorded();
    ASSERT_EQ(recorded.size(), c.tool_args.size() + 2) << c.name;
    EXPECT_EQ(std::vector<std::string>(recorded.begin(), recorded.begin() + 3), c.tool_args) << c.name;
    const fs::path staged = recorded[3];
    EXPECT_TRUE(staged.is_absolute()) << c.name;
    EXPECT_EQ(recorded[4], "700") << c.name << ": only this user can reach the staged release";
    EXPECT_EQ(read_file(elevation.copy), release) << c.name;
    EXPECT_FALSE(fs::exists(staged.parent_path())) << c.name << ": the staging folder is removed";
  }
}

TEST(PackageInstall, AToolThatCannotStartOrIsStoppedSaysSo) {
  auto missing = install_package(PackageKind::Deb, "x", {"/nonexistent/pkexec"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Could not run /nonexistent/pkexec: No such file or directory");

  const struct {
    const char* name;
    platform::ExitStatus status;
    std::string stderr_text;
    bool elevated;
    std::string text;
  } cases[] = {
      {"stopped by a signal", {-1, 9}, "", true, "/usr/bin/dpkg was stopped by signal 9"},
      {"127 without an elevation is the tool's own", {127, 0}, "", false, "/usr/bin/dpkg exited with status 127"},
      {"without an error line, the last line, cut short", {2, 0}, "first\n" + std::string(400, 'x') + "\n\n", false,
       "/usr/bin/dpkg exited with status 2: " + std::string(300, 'x') + "\u2026"},
      {"invalid UTF-8 is shown as text", {2, 0}, "bad \xff byte", false,
       "/usr/bin/dpkg exited with status 2: bad \uFFFD byte"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tool_failure_text("/usr/bin/dpkg", c.status, c.stderr_text, c.elevated), c.text) << c.name;
  }
}

TEST(PackageInstall, EachKindOfCopyGetsItsInstallerAndACopyBuiltByHandNone) {
  EXPECT_TRUE(installer_for(PackageKind::Deb, std::nullopt, {}));
  EXPECT_TRUE(installer_for(PackageKind::Rpm, std::nullopt, {}));
  EXPECT_TRUE(installer_for(PackageKind::AppImage, fs::path("/opt/Corvantel.AppImage"), {}));
  EXPECT_FALSE(installer_for(PackageKind::AppImage, std::nullopt, {}));
  EXPECT_FALSE(installer_for(PackageKind::Unmarked, std::nullopt, {}));
  EXPECT_EQ(default_elevation(), ::geteuid() == 0 ? std::vector<std::string>{}
                                                  : std::vector<std::string>{"/usr/bin/pkexec"});
}

// Installs a small package with the real dpkg and takes it off again, whatever the test's outcome.
constexpr const char* kTestPackage = "corvantel-installer-test";

struct InstalledTestPackage {
  InstalledTestPackage() { purge(); }
  ~InstalledTestPackage() { purge(); }
  static void purge() { test::run_process({"/usr/bin/dpkg", "--purge", kTestPackage}); }
};

std::string package_status() {
  return test::run_process({"/usr/bin/dpkg-query", "-W", "-f=${Status} ${Version}", kTestPackage}).out;
}

TEST(DebInstall, ARealDpkgInstallsATestPackageWithoutElevationAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "dpkg installs only as root, and this test runs without an elevation prefix";
  test::TempHome tree;
  const fs::path staging = tree.root() / "package";
  write_file(staging / "DEBIAN/control", std::string("Package: ") + kTestPackage +
                                             "\nVersion: 1.0.0\nArchitecture: all\nMaintainer: Corvantel tests "
                                             "<tests@corvantel.invalid>\nDescription: installed by the update tests\n");
  write_file(staging / "usr/share" / kTestPackage / "marker", "installed by the update tests\n");
  const fs::path deb = tree.root() / "test.deb";
  const auto built = test::run_process({"/usr/bin/dpkg-deb", "--root-owner-group", "--build", staging, deb});
  ASSERT_EQ(built.status.code, 0) << built.err;

  const fs::path marker = fs::path("/usr/share") / kTestPackage / "marker";
  {
    InstalledTestPackage cleanup;
    auto installed = install_package(PackageKind::Deb, read_file(deb), {});
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(package_status(), "install ok installed 1.0.0");
    EXPECT_EQ(read_file(marker), "installed by the update tests\n");

    auto broken = install_package(PackageKind::Deb, "not a package", {});
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("/usr/bin/dpkg exited with status 1: dpkg-deb: error: ")) << broken.error();
    EXPECT_EQ(package_status(), "install ok installed 1.0.0") << "a broken file changes nothing installed";
  }
  EXPECT_FALSE(package_status().starts_with("install ok installed")) << "the test package is taken off again";
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace corvantel::update
