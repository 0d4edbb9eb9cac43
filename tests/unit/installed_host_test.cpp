#include "hosts/installed_host.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <thread>

#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace corvantel::hosts {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(InstalledHostMarkers, FollowTheXdgFoldersUnlessBlank) {
  struct Case {
    const char* name;
    std::optional<std::string> home, data_home, config_home;
    std::optional<std::string> address, unit;
  };
  const Case cases[] = {
      {"both XDG folders", "/h", "/d", "/c", "/d/corvantel/app/address.json",
       "/c/systemd/user/corvantel-app.service"},
      {"blank XDG folders fall back to HOME", "/h", "  ", "\t", "/h/.local/share/corvantel/app/address.json",
       "/h/.config/systemd/user/corvantel-app.service"},
      {"a value with spaces around it is used untrimmed", "/h", " /d", "/c ",
       " /d/corvantel/app/address.json", "/c /systemd/user/corvantel-app.service"},
      {"no XDG folders", "/h", std::nullopt, std::nullopt, "/h/.local/share/corvantel/app/address.json",
       "/h/.config/systemd/user/corvantel-app.service"},
      // An empty HOME is no home folder for the data file, but the unit's own lookup uses it as it is.
      {"empty HOME", "", std::nullopt, std::nullopt, std::nullopt, ".config/systemd/user/corvantel-app.service"},
      {"nothing set", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  test::TempHome home;
  home.apply();
  auto put = [](const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  };
  for (const auto& c : cases) {
    put("HOME", c.home);
    put("XDG_DATA_HOME", c.data_home);
    put("XDG_CONFIG_HOME", c.config_home);
    auto markers = installed_host_markers();
    auto as_text = [](const std::optional<std::filesystem::path>& p) {
      return p ? std::optional<std::string>(p->string()) : std::nullopt;
    };
    EXPECT_EQ(as_text(markers.address_file), c.address) << c.name;
    EXPECT_EQ(as_text(markers.unit_file), c.unit) << c.name;
  }
}

TEST(InstalledHostAnswer, TheFirstLineThatReadsDecides) {
  struct Case {
    const char* name;
    std::string output;
    InstalledHostDecision decision;
  };
  const auto no = [](std::string_view reason) { return InstalledHostDecision{std::nullopt, std::string(reason)}; };
  const Case cases[] = {
      {"plain text, then the answer", "starting up\n{\"attach\":true,\"port\":41234}\n", {41234, std::nullopt}},
      {"CRLF and spaces around the line", "  {\"attach\":true,\"port\":41234}  \r\n", {41234, std::nullopt}},
      {"the first readable line wins", "{\"attach\":true,\"port\":1}\n{\"attach\":true,\"port\":2}", {1, std::nullopt}},
      {"unknown members are ignored", "{\"attach\":true,\"port\":7,\"extra\":[1]}", {7, std::nullopt}},
      {"an array in field order", "[true, 41234]", {41234, std::nullopt}},
      {"port 0", "{\"attach\":true,\"port\":0}", no(kReasonNamedNoPort)},
      {"port null", "{\"attach\":true,\"port\":null}", no(kReasonNamedNoPort)},
      {"no port", "{\"attach\":true}", no(kReasonNamedNoPort)},
      {"not attaching, no why", "{\"attach\":false}", no(kReasonNoReasonGiven)},
      {"not attaching, why null", "{\"attach\":false,\"why\":null}", no(kReasonNoReasonGiven)},
      {"not attaching, why given", "{\"attach\":false,\"port\":5,\"why\":\"  signed out \"}", no("  signed out ")},
      {"port out of range", "{\"attach\":true,\"port\":70000}", no(kReasonGaveNoAnswer)},
      {"attach missing", "{\"port\":41234}", no(kReasonGaveNoAnswer)},
      {"attach repeated", "{\"attach\":true,\"attach\":true,\"port\":5}", no(kReasonGaveNoAnswer)},
      {"attach as text", "{\"attach\":\"yes\",\"port\":5}", no(kReasonGaveNoAnswer)},
      {"array too long", "[true, 5, null, 1]", no(kReasonGaveNoAnswer)},
      {"two records on one line", "{\"attach\":true,\"port\":5} {}", no(kReasonGaveNoAnswer)},
      {"empty output", "", no(kReasonGaveNoAnswer)},
      {"only blank lines", "\n\n  \n", no(kReasonGaveNoAnswer)},
  };
  for (const auto& c : cases) EXPECT_EQ(decide_on_probe_output(c.output), c.decision) << c.name;
}

// A temp tree with the two marker files' places and a fake service program.
class InstalledHostTree : public testing::Test {
 protected:
  test::TempHome tree;
  InstalledHostMarkers markers{tree.root() / "data/corvantel/app/address.json",
                               tree.root() / "config/systemd/user/corvantel-app.service"};
  std::filesystem::path ran = tree.root() / "probe.ran";

  // A program that records its arguments and pid, then runs `body`.
  std::filesystem::path program(const std::string& body) {
    auto path = tree.root() / "bin/corvantel";
    test::write_file(path, "#!/bin/sh\necho \"$$ $*\" > '" + ran.string() + "'\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
  std::filesystem::path attaching_program() { return program("echo hello\necho '{\"attach\":true,\"port\":41234}'\n"); }
};

TEST_F(InstalledHostTree, AnAddressFileAloneRunsTheProbeAtOnce) {
  test::write_file(*markers.address_file, "{}");
  auto started = Clock::now();
  auto decision = decide_installed_host(markers, attaching_program());
  EXPECT_EQ(decision, (InstalledHostDecision{41234, std::nullopt}));
  EXPECT_LT(Clock::now() - started, 3s);
  auto record = test::read_file(ran);
  EXPECT_TRUE(record.ends_with(" app local\n")) << record;
}

TEST_F(InstalledHostTree, AFolderCountsAsTheAddressFile) {
  std::filesystem::create_directories(*markers.address_file);
  EXPECT_EQ(decide_installed_host(markers, attaching_program()).port, 41234);
}

TEST_F(InstalledHostTree, NeitherFileMeansNoHostAtOnceAndNoProbe) {
  auto started = Clock::now();
  EXPECT_EQ(decide_installed_host(markers, attaching_program()), InstalledHostDecision{});
  EXPECT_LT(Clock::now() - started, 1s);
  EXPECT_FALSE(std::filesystem::exists(ran));
  EXPECT_EQ(decide_installed_host(InstalledHostMarkers{}, attaching_program()), InstalledHostDecision{});
}

TEST_F(InstalledHostTree, AUnitWhoseAddressFileAppearsLaterIsProbedSoonAfter) {
  test::write_file(*markers.unit_file, "[Unit]\n");
  const InstalledHostTimings timings{.address_wait = 3s, .address_poll = 100ms, .probe_limit = 5s};
  std::optional<Clock::time_point> written;
  std::thread writer([&] {
    std::this_thread::sleep_for(600ms);
    test::write_file(*markers.address_file, "{}");
    written = Clock::now();
  });
  auto decision = decide_installed_host(markers, attaching_program(), timings);
  auto decided = Clock::now();
  writer.join();
  EXPECT_EQ(decision.port, 41234);
  ASSERT_TRUE(written);
  // The poll (100 ms) plus the probe's own start; far below the rest of the 3 s wait.
  EXPECT_LT(decided - *written, 1500ms);
}

TEST_F(InstalledHostTree, AUnitWithoutAnAddressFileDecidesNoneAfterTheWaitSilently) {
  test::write_file(*markers.unit_file, "[Unit]\n");
  const InstalledHostTimings timings{.address_wait = 700ms, .address_poll = 100ms, .probe_limit = 5s};
  auto started = Clock::now();
  EXPECT_EQ(decide_installed_host(markers, attaching_program(), timings), InstalledHostDecision{});
  auto spent = Clock::now() - started;
  EXPECT_GE(spent, 700ms);
  EXPECT_LT(spent, 2s);
  EXPECT_FALSE(std::filesystem::exists(ran));
}

TEST_F(InstalledHostTree, AProgramThatCannotStartGivesTheSystemsReason) {
  test::write_file(*markers.address_file, "{}");
  auto decision = decide_installed_host(markers, tree.root() / "bin/missing");
  EXPECT_EQ(decision.port, std::nullopt);
  EXPECT_EQ(decision.reason, std::string(kReasonCouldNotStart) + "No such file or directory");
}

TEST_F(InstalledHostTree, AProbeThatNeverClosesItsOutputIsKilledAndReaped) {
  auto hanging = program("echo '{\"attach\":true'\nexec sleep 300\n");
  auto started = Clock::now();
  auto decision = run_installed_host_probe(hanging, 1s);
  EXPECT_LT(Clock::now() - started, 4s);
  EXPECT_EQ(decision, (InstalledHostDecision{std::nullopt, "corvantel app local did not answer within 1 seconds"}));
  pid_t pid = std::stoi(test::read_file(ran));
  // Reaped by the probe's owner: no zombie is left under that pid.
  errno = 0;
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(InstalledHostTree, OutputThatIsNotUtf8CountsAsEmpty) {
  auto probe = program("printf '{\"attach\":false,\"why\":\"\\377\"}\\n'\n");
  EXPECT_EQ(run_installed_host_probe(probe, 5s).reason, std::string(kReasonGaveNoAnswer));
}

TEST_F(InstalledHostTree, TheThreadSettlesTheCellAndPrintsTheReasonLine) {
  test::write_file(*markers.address_file, "{}");
  auto refusing = program("echo '{\"attach\":false,\"why\":\"the host is signed out\"}'\n");
  auto cell = std::make_shared<InstalledHostCell>();
  testing::internal::CaptureStderr();
  local_service_thread(refusing, cell, markers);
  auto printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "Not attaching to an installed app host: the host is signed out\n");
  auto settled = cell->try_get();
  ASSERT_TRUE(settled) << "the cell must be settled, to none";
  EXPECT_EQ(*settled, std::nullopt);
}

TEST_F(InstalledHostTree, AHostStartBeforeTheDecisionWaitsForIt) {
  tree.apply();
  auto address = tree.data_home() / "corvantel/app/address.json";
  auto unit = tree.config_home() / "systemd/user/corvantel-app.service";
  test::write_file(unit, "[Unit]\n");
  auto cell = std::make_shared<InstalledHostCell>();
  start_installed_host_decision(cell, attaching_program(), {.address_wait = 5s, .address_poll = 100ms, .probe_limit = 5s});
  EXPECT_EQ(cell->wait_for(300ms), std::nullopt) << "nothing is decided while the unit's host may still be starting";
  test::write_file(address, "{}");
  auto port = cell->wait_for(5s);
  ASSERT_TRUE(port);
  EXPECT_EQ(*port, 41234);
}

}  // namespace
}  // namespace corvantel::hosts
