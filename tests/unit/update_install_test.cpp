// The menu's check and install against a loopback release server, with the dialog service and the
// install, host stop and relaunch recorded: which dialog each outcome shows, in which language,
// and what each answer starts.

#include "update/update_install.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "support/language_scope.hpp"
#include "support/process.hpp"
#include "support/update_fixture.hpp"
#include "update/menu_update_check.hpp"
#include "update/update_commands.hpp"

namespace corvantel::update {
namespace {

using namespace std::chrono_literals;
using platform::MessageAnswer;
using platform::MessageDialog;
using platform::MessageKind;
using test::HttpAnswer;
using test::LanguageScope;

struct ShownDialog {
  MessageDialog dialog;
  std::function<void(MessageAnswer)> answered;
};

// The update services with every slot the menu paths use recorded.
struct MenuFixture : test::UpdateFixture {
  std::mutex mutex;
  std::vector<ShownDialog> dialogs;
  std::vector<std::string> steps;
  Result<void> install_result;

  MenuFixture() {
    services.show_dialog = [this](MessageDialog dialog, std::function<void(MessageAnswer)> answered) {
      std::lock_guard lock(mutex);
      dialogs.push_back({std::move(dialog), std::move(answered)});
    };
    services.install = [this](const ReadyUpdate& ready) {
      step("install " + ready.update.version + " " + ready.contents);
      return install_result;
    };
    services.stop_hosts_for_relaunch = [this] { step("stop hosts"); };
    services.relaunch = [this] { step("relaunch"); };
  }

  void step(std::string text) {
    std::lock_guard lock(mutex);
    steps.push_back(std::move(text));
  }
  std::vector<std::string> recorded_steps() {
    std::lock_guard lock(mutex);
    return steps;
  }
  std::size_t dialog_count() {
    std::lock_guard lock(mutex);
    return dialogs.size();
  }
  ShownDialog dialog(std::size_t i) {
    std::lock_guard lock(mutex);
    return dialogs.at(i);
  }
  std::optional<ReadyUpdate> ready() {
    return updates.with_state([](UpdateState& s) { return s.ready; });
  }
};

void expect_dialog(const MessageDialog& shown, const MessageDialog& expected, const std::string& name) {
  EXPECT_EQ(shown.title, expected.title) << name;
  EXPECT_EQ(shown.text, expected.text) << name;
  EXPECT_EQ(shown.kind, expected.kind) << name;
  EXPECT_EQ(shown.ok_label, expected.ok_label) << name;
  EXPECT_EQ(shown.cancel_label, expected.cancel_label) << name;
}

TEST(MenuUpdateCheck, EachResultHasItsDialogInTheUiLanguageWithThePlaceholdersFilledAfterTheLookup) {
  const FoundUpdate found{"1.2.3", "0.9.209", "https://example.invalid/p.deb", "sig", std::nullopt, std::nullopt};
  struct Case {
    const char* name;
    Language language;
    CheckResult result;
    MessageDialog expected;
  };
  const Case cases[] = {
      {"error, English", Language::En, CheckError{"Could not fetch a valid release JSON from the remote"},
       {"Check for Updates", "Could not check for updates: Could not fetch a valid release JSON from the remote",
        MessageKind::Error, "", ""}},
      {"none, English", Language::En, UpToDate{},
       {"No Update Available", "Corvantel 0.9.209 is the latest version.", MessageKind::Information, "", ""}},
      {"found, English", Language::En, found,
       {"Update Available",
        "Corvantel 1.2.3 is available (you have 0.9.209). Install it and relaunch? The open folders reopen after the "
        "relaunch, and running requests stop for a moment and go on from where they were.",
        MessageKind::Information, "Install and Relaunch", "Later"}},
      {"error, Korean: the library's text stays as written", Language::Ko, CheckError{"connection refused"},
       {"업데이트 확인", "업데이트를 확인하지 못했어요: connection refused", MessageKind::Error, "", ""}},
      {"none, Korean: 9 ends in a vowel", Language::Ko, UpToDate{},
       {"사용 가능한 업데이트 없음", "Corvantel 0.9.209가 최신 버전이에요.", MessageKind::Information, "", ""}},
      {"found, Korean: 3 ends in a consonant", Language::Ko, found,
       {"업데이트 가능",
        "Corvantel 1.2.3을 사용할 수 있어요(현재 버전: 0.9.209). 설치하고 다시 실행할까요? 다시 실행한 뒤 열려 있던 "
        "폴더가 다시 열리고, 실행 중인 요청은 잠시 멈췄다가 멈춘 곳부터 이어서 진행돼요.",
        MessageKind::Information, "설치하고 다시 실행", "나중에"}},
  };
  for (const auto& c : cases) {
    LanguageScope language(c.language);
    expect_dialog(menu_check_dialog(c.result, "0.9.209"), c.expected, c.name);
  }
}

TEST(RelaunchFailed, TheDialogSaysWhyTheProgramClosesAndWhereTheNewOneIsInTheUiLanguage) {
  struct Case {
    const char* name;
    Language language;
    std::string program;
    MessageDialog expected;
  };
  const Case cases[] = {
      {"English", Language::En, "/home/u/Applications/Corvantel.AppImage",
       {"Relaunch Failed",
        "The update is installed, but Corvantel could not start the new version: Exec format error. Corvantel closes "
        "now; start it again from /home/u/Applications/Corvantel.AppImage.",
        MessageKind::Error, "", ""}},
      {"Korean", Language::Ko, "/usr/bin/corvantel-desktop",
       {"다시 실행 실패",
        "업데이트는 설치되었지만 Corvantel이 새 버전을 시작하지 못했어요: Exec format error. Corvantel이 지금 "
        "종료돼요. /usr/bin/corvantel-desktop에서 다시 시작해 주세요.",
        MessageKind::Error, "", ""}},
      {"a path that holds a placeholder is shown as written", Language::En, "/opt/{error}/corvantel-desktop",
       {"Relaunch Failed",
        "The update is installed, but Corvantel could not start the new version: Exec format error. Corvantel closes "
        "now; start it again from /opt/{error}/corvantel-desktop.",
        MessageKind::Error, "", ""}},
  };
  for (const auto& c : cases) {
    LanguageScope language(c.language);
    const MessageDialog dialog = relaunch_failed_dialog(c.program, "Exec format error");
    expect_dialog(dialog, c.expected, c.name);
    EXPECT_TRUE(dialog.modal) << c.name << ": the windows behind it have no hosts any more";
  }
}

TEST(MenuUpdateCheck, EveryClickChecksOnItsOwnThreadAndAnswersWithItsOwnDialog) {
  MenuFixture f;
  f.server.answer(test::kStableFeedPath, HttpAnswer::with_status(404, "Not Found"));
  start_update_check(f.services);
  start_update_check(f.services);
  ASSERT_TRUE(test::wait_until([&] { return f.dialog_count() == 2; }, 20s));
  for (std::size_t i = 0; i < 2; ++i) {
    expect_dialog(f.dialog(i).dialog,
                  {"Check for Updates", "Could not check for updates: Could not fetch a valid release JSON from the remote",
                   MessageKind::Error, "", ""},
                  "click " + std::to_string(i + 1));
  }
  EXPECT_EQ(f.requests_for(test::kStableFeedPath), 2u);
  EXPECT_EQ(f.log_lines().size(), 1u) << "the repeated line reaches the log file once";
}

TEST(MenuUpdateCheck, LaterKeepsNothingAndInstallAndRelaunchDownloadsAgainThenInstallsStopsTheHostsAndRelaunches) {
  MenuFixture f;
  const auto release = f.offer_release("1.2.3", "the new release");
  // The same version already ready, from an older download: "Install and Relaunch" fetches it again.
  f.updates.with_state([](UpdateState& s) {
    s.ready = ReadyUpdate{{"1.2.3", "0.9.209", "https://example.invalid/old", "", std::nullopt, std::nullopt}, "older"};
    s.later = "1.2.3";
  });

  run_menu_update_check(f.services);
  ASSERT_EQ(f.dialog_count(), 1u);
  EXPECT_EQ(f.dialog(0).dialog.title, "Update Available") << "a put-off release is offered again";
  f.dialog(0).answered(MessageAnswer::Cancel);
  EXPECT_EQ(f.requests_for(release), 0u);
  EXPECT_EQ(f.ready()->contents, "older");
  EXPECT_EQ(f.updates.with_state([](UpdateState& s) { return s.later; }), "1.2.3") << "Later sets nothing";

  run_menu_update_check(f.services);
  ASSERT_EQ(f.dialog_count(), 2u);
  f.dialog(1).answered(MessageAnswer::Ok);
  ASSERT_TRUE(test::wait_until([&] { return f.recorded_steps().size() == 3; }, 20s));
  EXPECT_EQ(f.recorded_steps(),
            (std::vector<std::string>{"install 1.2.3 the new release", "stop hosts", "relaunch"}));
  EXPECT_EQ(f.requests_for(release), 1u);
  EXPECT_FALSE(f.ready()) << "the install took the update";
  EXPECT_EQ(f.dialog_count(), 2u) << "a successful install shows nothing more";
}

TEST(UpdateInstall, EveryFailureEndsWithOneUpdateFailedDialogAndLeavesTheHostsRunning) {
  struct Case {
    const char* name;
    Language language;
    const char* version;
    bool download_fails;
    Result<void> install;
    MessageDialog expected;
    std::vector<std::string> steps;
    std::optional<std::string> ready_after;
  };
  const Case cases[] = {
      {"the download fails", Language::En, "1.2.3", true, {},
       {"Update Failed", "Could not download Corvantel 1.2.3. Try again from Check for Updates\u2026.",
        MessageKind::Error, "", ""},
       {}, "an older ready update stays"},
      {"the download fails, Korean: 2 ends in a vowel", Language::Ko, "1.2.2", true, {},
       {"업데이트 실패", "Corvantel 1.2.2를 내려받지 못했어요. 업데이트 확인…에서 다시 시도해 주세요.",
        MessageKind::Error, "", ""},
       {}, "an older ready update stays"},
      {"the install fails", Language::En, "1.2.3", false, fail("Authentication failed or was cancelled"),
       {"Update Failed", "Could not install the update: Authentication failed or was cancelled", MessageKind::Error,
        "", ""},
       {"install 1.2.3 the new release"}, "the new release"},
  };
  for (const auto& c : cases) {
    MenuFixture f;
    LanguageScope language(c.language);
    f.updates.with_state([](UpdateState& s) {
      s.ready = ReadyUpdate{{"1.0.0", "0.9.209", "https://example.invalid/old", "", std::nullopt, std::nullopt},
                            "an older ready update stays"};
    });
    f.install_result = c.install;
    auto found = f.serve_release(c.version, "the new release");
    if (c.download_fails) f.server.answer("/download/release.deb", HttpAnswer::with_status(404, "Not Found"));

    run_update_install(f.services, found);
    ASSERT_EQ(f.dialog_count(), 1u) << c.name;
    expect_dialog(f.dialog(0).dialog, c.expected, c.name);
    EXPECT_EQ(f.recorded_steps(), c.steps) << c.name;
    ASSERT_TRUE(f.ready()) << c.name;
    EXPECT_EQ(f.ready()->contents, c.ready_after) << c.name;
    EXPECT_FALSE(f.updates.with_state([](UpdateState& s) { return s.progress.has_value(); })) << c.name;
    if (!c.download_fails) {
      EXPECT_EQ(f.pushes().back(), R"({"phase":"ready","version":"1.2.3","current":"0.9.209","percent":100})")
          << c.name << ": the page shows the update ready again";
    }
  }
}

TEST(UpdateInstall, AnUpdateThePageTookBetweenTheDownloadAndTheTakeEndsTheMenuInstallQuietly) {
  MenuFixture f;
  std::optional<ReadyUpdate> taken_by_page;
  // The download's last push shows "ready"; the page's update_apply takes it right then.
  f.shell.set_on_eval([&](const std::string&, const std::string& script) {
    if (script.find("\"phase\":\"ready\"") != std::string::npos && !taken_by_page) {
      taken_by_page = take_ready_update(f.updates);
    }
  });
  run_update_install(f.services, f.serve_release("1.2.3", "the new release"));
  ASSERT_TRUE(taken_by_page);
  EXPECT_EQ(taken_by_page->contents, "the new release");
  EXPECT_EQ(f.dialog_count(), 0u);
  EXPECT_TRUE(f.recorded_steps().empty());
}

TEST(UpdateInstallDeathTest, AnUpdateDialogWithoutADialogServiceStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  UpdateServices services;
  EXPECT_EXIT(show_update_dialog(services, update_failed_dialog("x")), testing::ExitedWithCode(101), "dialog service");
}

}  // namespace
}  // namespace corvantel::update
