#include "update/update_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/language.hpp"
#include "support/minisign_keys.hpp"
#include "support/process.hpp"
#include "support/recording_window_shell.hpp"

namespace corvantel::update {
namespace {

using namespace std::chrono_literals;

FoundUpdate found(const std::string& version, const std::string& current = "0.9.209") {
  return FoundUpdate{version, current, "https://example.invalid/p.deb", "", std::nullopt, std::nullopt};
}

TEST(UpdateStatus, ReadyUnlessPutOffThenProgressThenNone) {
  struct Case {
    const char* name;
    UpdateState state;
    const char* json;
  };
  const auto ready_b = ReadyUpdate{found("1.0.0"), "bytes"};
  const auto getting_c = UpdateProgress{"1.1.0", "0.9.209", kPhaseGetting, 35};
  const Case cases[] = {
      {"nothing", {}, R"({"phase":"none","version":"","current":"","percent":0})"},
      {"a download at 35", {std::nullopt, getting_c, std::nullopt},
       R"({"phase":"getting","version":"1.1.0","current":"0.9.209","percent":35})"},
      {"ready beats any progress", {ready_b, getting_c, std::nullopt},
       R"({"phase":"ready","version":"1.0.0","current":"0.9.209","percent":100})"},
      {"ready put off gives way to progress", {ready_b, getting_c, "1.0.0"},
       R"({"phase":"getting","version":"1.1.0","current":"0.9.209","percent":35})"},
      {"ready put off, nothing running", {ready_b, std::nullopt, "1.0.0"},
       R"({"phase":"none","version":"","current":"","percent":0})"},
      {"another version was put off", {ready_b, std::nullopt, "0.9.999"},
       R"({"phase":"ready","version":"1.0.0","current":"0.9.209","percent":100})"},
      {"put off compares bytes, not versions", {ready_b, std::nullopt, "v1.0.0"},
       R"({"phase":"ready","version":"1.0.0","current":"0.9.209","percent":100})"},
  };
  for (const auto& c : cases) {
    auto json = encode_update_status(build_update_status(c.state));
    ASSERT_TRUE(json) << c.name;
    EXPECT_EQ(*json, c.json) << c.name;
  }
  UpdateStatus quoted{"1.0.0-\"x\"\\", "0.9.209", kPhaseReady, 100};
  EXPECT_EQ(*encode_update_status(quoted),
            R"({"phase":"ready","version":"1.0.0-\"x\"\\","current":"0.9.209","percent":100})");
}

// The commands with a recording window shell and an install that the test decides.
struct CommandFixture {
  Updates updates;
  test::RecordingWindowShell shell;
  test::MinisignKeys keys;
  UpdateServices services;
  std::vector<std::string> steps;
  Result<void> install_result;

  CommandFixture() {
    services.updates = &updates;
    services.shell = &shell;
    services.settings.pubkey = keys.public_key_setting();
    services.install = [this](const ReadyUpdate& ready) {
      steps.push_back("install " + ready.update.version + " " + ready.contents);
      return install_result;
    };
    services.stop_hosts_for_relaunch = [this] { steps.push_back("stop hosts"); };
    services.relaunch = [this] { steps.push_back("relaunch"); };
    test::open_window(shell, "main");
    shell.clear_calls();
  }

  ReadyUpdate signed_ready(const std::string& version, const std::string& contents) {
    ReadyUpdate ready{found(version), contents};
    ready.update.signature = keys.sign(contents, "version:" + version);
    return ready;
  }
  void make_ready(ReadyUpdate ready) {
    updates.with_state([&](UpdateState& s) { s.ready = std::move(ready); });
  }
  std::vector<std::string> pushes() const { return shell.calls_starting("eval main window.dispatchEvent"); }
  std::string push_of(const std::string& json) const {
    return "eval main window.dispatchEvent(new CustomEvent('corvantel:update', { detail: " + json + " }))";
  }
};

TEST(UpdateCommands, StateAnswersTheStatusAndLaterPutsOffOnlyTheReadyVersion) {
  CommandFixture f;
  EXPECT_EQ(update_state(f.services)->dump(), R"({"phase":"none","version":"","current":"","percent":0})");

  f.make_ready(ReadyUpdate{found("1.0.0"), "x"});
  EXPECT_EQ(update_later(f.services)->dump(), "null");
  EXPECT_EQ(f.pushes(), (std::vector<std::string>{f.push_of(R"({"phase":"none","version":"","current":"","percent":0})")}));

  // The same version downloaded again stays put off; another one shows at once.
  f.make_ready(ReadyUpdate{found("1.0.0"), "again"});
  EXPECT_EQ(update_state(f.services)->at("phase"), "none");
  f.make_ready(ReadyUpdate{found("1.1.0"), "y"});
  EXPECT_EQ(update_state(f.services)->at("phase"), "ready");

  // With nothing ready, later forgets the earlier choice, and still answers null and pushes.
  f.updates.with_state([](UpdateState& s) { s.ready.reset(); });
  f.shell.clear_calls();
  EXPECT_EQ(update_later(f.services)->dump(), "null");
  EXPECT_EQ(f.pushes().size(), 1u);
  f.make_ready(ReadyUpdate{found("1.0.0"), "x"});
  EXPECT_EQ(update_state(f.services)->at("phase"), "ready");
}

// A download's push reads "ready", then the user puts the version off before that push is sent.
// The page must end on the state as it is now, "none", not on the push that was overtaken.
TEST(UpdateCommands, ThePageEndsOnTheLatestStateWhenAPushIsOvertaken) {
  CommandFixture f;
  f.make_ready(ReadyUpdate{found("1.0.0"), "x"});
  f.shell.clear_calls();
  std::atomic<bool> first_asked = false;
  std::atomic<bool> held = false;
  f.shell.set_on_has_window([&](const std::string&) {
    if (first_asked.exchange(true)) return;
    // The download's push, between reading the state and sending it: held until the user has put
    // the version off. A put-off's push that need not wait for this one goes out meanwhile.
    held = true;
    EXPECT_TRUE(test::wait_until(
        [&] { return f.updates.with_state([](UpdateState& s) { return s.later == "1.0.0"; }); }, 10s));
  });

  std::thread download([&] { push_update_status(f.services); });
  ASSERT_TRUE(test::wait_until([&] { return held.load(); }, 10s));
  update_later(f.services);
  download.join();

  ASSERT_FALSE(f.pushes().empty());
  EXPECT_EQ(f.pushes().back(), f.push_of(R"({"phase":"none","version":"","current":"","percent":0})"));
}

TEST(UpdateCommands, PushesReachOnlyAMainWindowWhileTheStateChangesAnyway) {
  CommandFixture f;
  f.shell.remove_window("main");
  test::open_window(f.shell, "quick");
  f.shell.clear_calls();
  f.make_ready(ReadyUpdate{found("1.0.0"), "x"});
  update_later(f.services);
  EXPECT_TRUE(f.shell.calls().empty());
  EXPECT_EQ(f.updates.with_state([](UpdateState& s) { return s.later; }), "1.0.0");
}

TEST(UpdateCommands, ApplyVerifiesThenInstallsThenStopsTheHostsAndRelaunches) {
  CommandFixture f;
  f.make_ready(f.signed_ready("1.0.0", "package bytes"));
  update_apply(f.services);
  EXPECT_EQ(f.steps, (std::vector<std::string>{"install 1.0.0 package bytes", "stop hosts", "relaunch"}));
  EXPECT_FALSE(f.updates.with_state([](UpdateState& s) { return s.ready.has_value(); })) << "taken for the install";
}

TEST(UpdateCommands, ApplyWithNothingReadyAnswersInTheUiLanguageAndPushesNothing) {
  CommandFixture f;
  EXPECT_EQ(update_apply(f.services).error(), "No update is ready");
  const Language before = exchange_language(Language::Ko);
  EXPECT_EQ(update_apply(f.services).error(), "준비된 업데이트가 없어요");
  exchange_language(before);
  EXPECT_TRUE(f.shell.calls().empty());
  EXPECT_TRUE(f.steps.empty());
}

TEST(UpdateCommands, AFailedCheckOrInstallPutsTheUpdateBackPushesAndKeepsTheHostsRunning) {
  struct Case {
    const char* name;
    bool tamper;
    Result<void> install;
    std::vector<std::string> steps;
    std::string error;
  };
  const Case cases[] = {
      {"the install fails", false, fail("Authentication failed or was cancelled"), {"install 1.0.0 package bytes"},
       "Could not install the update: Authentication failed or was cancelled"},
      {"the file changed in memory", true, {}, {}, "Could not install the update: The signature verification failed"},
  };
  for (const auto& c : cases) {
    CommandFixture f;
    f.install_result = c.install;
    auto ready = f.signed_ready("1.0.0", "package bytes");
    if (c.tamper) ready.contents[0] ^= 1;
    f.make_ready(ready);
    EXPECT_EQ(update_apply(f.services).error(), c.error)
        << c.name;
    EXPECT_EQ(f.steps, c.steps) << c.name << ": nothing is installed unchecked, no host is stopped";
    EXPECT_EQ(f.pushes(),
              (std::vector<std::string>{f.push_of(R"({"phase":"ready","version":"1.0.0","current":"0.9.209","percent":100})")}))
        << c.name;
    // The page can try again with the same file: no download is repeated.
    f.steps.clear();
    f.install_result = {};
    (void)update_apply(f.services);
    if (!c.tamper) {
      EXPECT_EQ(f.steps, (std::vector<std::string>{"install 1.0.0 package bytes", "stop hosts", "relaunch"})) << c.name;
    }
  }
}

TEST(UpdateCommands, TheInstallErrorIsTranslatedWhileTheLibraryTextStaysAsWritten) {
  CommandFixture f;
  f.install_result = fail("dpkg exited with status 1");
  f.make_ready(f.signed_ready("1.0.0", "p"));
  const Language before = exchange_language(Language::Ko);
  EXPECT_EQ(update_apply(f.services).error(), "업데이트를 설치하지 못했어요: dpkg exited with status 1");
  exchange_language(before);
}

TEST(UpdateCommands, TwoInstallsRacingForOneReadyUpdateInstallItOnce) {
  CommandFixture f;
  f.make_ready(f.signed_ready("1.0.0", "p"));
  std::vector<std::thread> threads;
  std::vector<std::string> answers(8);
  std::mutex steps_mutex;
  f.services.install = [&](const ReadyUpdate&) -> Result<void> {
    std::lock_guard lock(steps_mutex);
    f.steps.push_back("install");
    return {};
  };
  f.services.stop_hosts_for_relaunch = nullptr;
  f.services.relaunch = nullptr;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    threads.emplace_back([&, i] {
      auto answer = update_apply(f.services);
      answers[i] = answer ? "answered" : answer.error();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(f.steps, std::vector<std::string>{"install"});
  EXPECT_EQ(std::ranges::count(answers, std::string("No update is ready")), 7);
}

}  // namespace
}  // namespace corvantel::update
