#include "hosts/ports.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include "base/file_io.hpp"
#include "hosts/folder_path.hpp"
#include "platform/unique_fd.hpp"
#include "support/temp_home.hpp"

namespace corvantel::hosts {
namespace {

TEST(PortsFile, ParsesEntriesAndSkipsLinesThatDoNotRead) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<PortEntry> entries;
  };
  const std::vector<Case> cases = {
      {"two lines", "8123\t/a\n9000\t/b", {{8123, "/a"}, {9000, "/b"}}},
      {"crlf and final newline", "8123\t/a\r\n9000\t/b\n", {{8123, "/a"}, {9000, "/b"}}},
      {"final cr without newline stays", "8123\t/a\r", {{8123, "/a\r"}}},
      {"plus sign and leading zeros", "+8125\t/p\n08126\t/z", {{8125, "/p"}, {8126, "/z"}}},
      {"zero", "0\t/a", {}},
      {"letter", "81a3\t/a", {}},
      {"too large", "70000\t/a", {}},
      {"empty port", "\t/a", {}},
      {"no tab", "8123 /a", {}},
      {"blank in port", " 8123\t/a", {}},
      {"two signs", "++8123\t/a", {}},
      {"tabs belong to the folder", "8123\t/a\tb", {{8123, "/a\tb"}}},
      {"empty folder", "8123\t", {{8123, ""}}},
      {"empty text", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ports_file(c.text), c.entries) << c.name;
  EXPECT_EQ(format_ports_file({{8123, "/a"}, {9000, "/b\tc"}}), "8123\t/a\n9000\t/b\tc");
  EXPECT_EQ(format_ports_file({}), "");

  // An entry the shell would not write (its folder ends in a carriage return, which a rewrite
  // would turn into part of the line end) is left out, so it never comes back as "/a".
  const auto odd = parse_ports_file("8123\t/a\r\r\n9000\t/b");
  EXPECT_EQ(odd, (std::vector<PortEntry>{{8123, "/a\r"}, {9000, "/b"}}));
  EXPECT_EQ(format_ports_file(odd), "9000\t/b");
  EXPECT_EQ(format_ports_file({{8123, "/a\nb"}, {9000, "/b"}}), "9000\t/b");
}

TEST(FolderPath, SameFolderAndDisplayName) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"/home/u/site", "/home/u/site/", true},
      {"/home/u//site", "/home/u/site", true},
      {"/home/u/./site", "/home/u/site", true},
      {"./site", "site", false},
      {"/home/u/site", "/home/u/Site", false},
      {"/home/u/site/..", "/home/u", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_folder(c.a, c.b), c.same) << c.a << " vs " << c.b;
  EXPECT_EQ(folder_display_name("/home/user/projects/site/"), "site");
  EXPECT_EQ(folder_display_name("/"), "/");
  EXPECT_EQ(folder_display_name("../.."), "../..");
  EXPECT_EQ(folder_display_name("/tmp/caf\xFF"), "caf\xEF\xBF\xBD");
}

// Holds a port on 127.0.0.1 for as long as it lives.
struct HeldPort {
  platform::UniqueFd fd;
  std::uint16_t port = 0;
  explicit HeldPort(std::uint16_t wanted = 0) {
    fd.reset(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(wanted);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd.get(), 1) != 0) return;
    socklen_t len = sizeof a;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
};

class ChoosePort : public testing::Test {
 protected:
  test::TempHome tree;
  std::filesystem::path file = tree.config_home() / "ai.tessmor.corvantel" / kPortsFileName;
};

TEST_F(ChoosePort, ReusesAFreeRecordedPortAndRewritesTheFileWithoutAFinalBreak) {
  // Find two ports that are free now, then let them go.
  std::uint16_t a, b;
  {
    HeldPort pa, pb;
    a = pa.port, b = pb.port;
  }
  test::write_file(file, std::to_string(a) + "\t/work/A\n" + std::to_string(b) + "\t/work/B\n");
  EXPECT_EQ(choose_port(file, "/work/B/"), b);
  EXPECT_EQ(test::read_file(file), std::to_string(a) + "\t/work/A\n" + std::to_string(b) + "\t/work/B");
}

TEST_F(ChoosePort, ABusyRecordedPortIsReplacedByAFreshOneThatNoEntryUses) {
  HeldPort busy;
  HeldPort other;
  test::write_file(file, std::to_string(other.port) + "\t/work/A\n" + std::to_string(busy.port) + "\t/work/B");
  auto port = choose_port(file, "/work/B");
  ASSERT_TRUE(port);
  EXPECT_NE(*port, busy.port);
  EXPECT_NE(*port, other.port);
  EXPECT_EQ(test::read_file(file), std::to_string(other.port) + "\t/work/A\n" + std::to_string(*port) + "\t/work/B");
}

TEST_F(ChoosePort, AMissingOrUnreadableFileBecomesOneLine) {
  struct Case {
    const char* name;
    std::optional<std::string> content;
  };
  const std::vector<Case> cases = {{"missing", std::nullopt}, {"not utf-8", std::string("8123\t/x\xFF\n")}};
  for (const auto& c : cases) {
    std::filesystem::remove(file);
    if (c.content) test::write_file(file, *c.content);
    auto port = choose_port(file, "/work/new");
    ASSERT_TRUE(port) << c.name;
    EXPECT_EQ(test::read_file(file), std::to_string(*port) + "\t/work/new") << c.name;
  }
  EXPECT_EQ(std::filesystem::directory_iterator(file.parent_path())->path(), file) << "no temporary file is left";
}

TEST_F(ChoosePort, ARecordedPortTheWebEngineRefusesIsReplacedByOneItLoads) {
  struct Case {
    std::uint16_t port;
    bool refused;
  };
  const Case cases[] = {{1, true}, {2, false}, {6000, true}, {6001, false}, {6665, true}, {6670, false},
                        {10080, true}, {8080, false}, {41234, false}};
  for (const auto& c : cases) EXPECT_EQ(is_refused_by_web_engine(c.port), c.refused) << c.port;

  // Port 1 can be free (and, for root, even bindable), yet no page loads from it.
  test::write_file(file, "1\t/work/A\n6000\t/work/B");
  auto port = choose_port(file, "/work/A");
  ASSERT_TRUE(port);
  EXPECT_FALSE(is_refused_by_web_engine(*port));
  EXPECT_EQ(test::read_file(file), "6000\t/work/B\n" + std::to_string(*port) + "\t/work/A");
}

TEST_F(ChoosePort, AFileThatCannotBeReadStillGivesAPortAndIsNotWrittenOver) {
  std::filesystem::create_directories(file.parent_path());
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_TRUE(choose_port(file, "/work/A"));
  EXPECT_TRUE(std::filesystem::is_fifo(file));

  std::filesystem::remove(file);
  const std::string oversized = std::string(kReadLimitBytes, '\n') + "8123\t/work/A";
  test::write_file(file, oversized);
  EXPECT_TRUE(choose_port(file, "/work/A"));
  EXPECT_EQ(std::filesystem::file_size(file), oversized.size());
}

TEST_F(ChoosePort, FoldersWithTabsRoundTripAndFoldersWithLineBreaksAreNotRecorded) {
  auto tabbed = choose_port(file, "/work/a\tb");
  ASSERT_TRUE(tabbed);
  EXPECT_EQ(choose_port(file, "/work/a\tb"), tabbed) << "read back whole and reused";

  const auto before = test::read_file(file);
  auto broken = choose_port(file, "/work/line\nbreak");
  EXPECT_TRUE(broken) << "the service still gets a port";
  EXPECT_EQ(test::read_file(file), before) << "the file stays line-per-folder";
}

TEST_F(ChoosePort, NoConfigFolderMeansNoPortAndNoFile) {
  EXPECT_EQ(choose_port(std::nullopt, "/work/A"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace corvantel::hosts
