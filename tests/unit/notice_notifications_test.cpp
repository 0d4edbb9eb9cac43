// Host notices: which title and body a notice becomes, and what handling one changes (the
// waiting count, the tray, the notification) against a registry and recording services.

#include "hosts/notice_notifications.hpp"

#include <gtest/gtest.h>

#include "core/language.hpp"
#include "support/fake_window_shell.hpp"
#include "support/language_scope.hpp"

namespace corvantel::hosts {
namespace {

using test::LanguageScope;

struct TextCase {
  const char* name;
  Language language;
  const char* notice;
  std::optional<NoticeTexts> expected;
};

TEST(NoticeTexts, KindsBecomeTheirTitlesAndBodies) {
  const TextCase cases[] = {
      {"pair request", Language::En, R"({"kind":"pair-request","computer":{"name":"Studio"},"title":"x"})",
       NoticeTexts{"Studio wants to pair with this computer",
                   "Open Corvantel to compare the six digits, then pair or not."}},
      {"pairing replaced", Language::En, R"({"kind":"pairing-replaced","computer":{"name":"Studio"}})",
       NoticeTexts{"Replaced the pairing with Studio",
                   "Studio paired with this computer again with a new code, in place of the pairing it had."}},
      {"older lending with version", Language::En,
       R"({"kind":"older-lending","computer":{"name":"Studio","version":"0.9.1"}})",
       NoticeTexts{"Studio runs an older Corvantel",
                   "Studio runs Corvantel 0.9.1, which takes no lent sign-ins: work sent there runs only on its own "
                   "sign-ins. Update Corvantel there to have it."}},
      {"older lending without version", Language::En, R"({"kind":"older-lending","computer":{"name":"Studio"}})",
       NoticeTexts{"Studio runs an older Corvantel",
                   "Studio runs an older Corvantel, which takes no lent sign-ins: work sent there runs only on its own "
                   "sign-ins. Update Corvantel there to have it."}},
      {"older notices", Language::En, R"({"kind":"older-notices","computer":{"name":"Lab","version":"1.0"}})",
       NoticeTexts{"Lab runs an older Corvantel",
                   "Lab runs Corvantel 1.0, which keeps no notices: an answer from there comes back only while this "
                   "computer's Corvantel runs on. Update Corvantel there to have it."}},
      {"older move", Language::En, R"({"kind":"older-move","computer":{"name":"Lab"}})",
       NoticeTexts{"Lab runs an older Corvantel",
                   "Lab runs an older Corvantel, which keeps no permission mode with a moved session: it goes on there "
                   "in that computer's own mode. Update Corvantel there to have it."}},
      {"kept aside", Language::En, R"({"kind":"kept-aside","kept":{"path":"/a/s.json","aside":"/a/s.bad"}})",
       NoticeTexts{"Corvantel set aside a file it could not read",
                   "/a/s.json could not be read, so it was moved to /a/s.bad as it was, and Corvantel went on without "
                   "it."}},
      {"kept aside with a computer too", Language::En,
       R"({"kind":"kept-aside","computer":{"name":"Lab"},"kept":{"path":"p","aside":"q"}})",
       NoticeTexts{"Corvantel set aside a file it could not read",
                   "p could not be read, so it was moved to q as it was, and Corvantel went on without it."}},
      {"pair request without computer uses the host's texts", Language::En,
       R"({"kind":"pair-request","title":"T","body":"B"})", NoticeTexts{"T", "B"}},
      {"pair request without computer or title", Language::En, R"({"kind":"pair-request","body":"B"})", std::nullopt},
      {"computer with a task kind uses the host's texts", Language::En,
       R"({"kind":"finished","computer":{"name":"Lab"},"title":"Done","body":"b"})", NoticeTexts{"Done", "b"}},
      {"title without body", Language::En, R"({"title":"Hello"})", NoticeTexts{"Hello", ""}},
      {"only pending", Language::En, R"({"pending":3})", std::nullopt},
      {"translation for the language replaces the body", Language::En,
       R"({"title":"T","body":"B","translations":{"en":"English B","ko":"K"}})", NoticeTexts{"T", "English B"}},
      {"empty translation keeps the body", Language::Ko, R"({"title":"T","body":"B","translations":{"ko":""}})",
       NoticeTexts{"T", "B"}},
      {"Korean pair request", Language::Ko, R"({"kind":"pair-request","computer":{"name":"작업실"}})",
       NoticeTexts{"작업실이 이 컴퓨터와 연결하려고 해요", "Corvantel을 열어 여섯 자리 숫자를 비교한 뒤 연결할지 정해 주세요."}},
      {"Korean done prefix", Language::Ko, R"({"kind":"finished","title":"Done · Build fixed"})",
       NoticeTexts{"완료 · Build fixed", ""}},
  };
  for (const auto& c : cases) {
    LanguageScope language(c.language);
    const auto notice = read_notice(c.notice);
    ASSERT_TRUE(notice) << c.name;
    EXPECT_EQ(notice_texts(*notice), c.expected) << c.name;
  }
}

struct TitleCase {
  const char* kind;
  const char* title;
  const char* expected;
};

TEST(NoticeTexts, TaskTitlesTranslateOnlyAWholePrefixBeforeAMiddleDot) {
  LanguageScope language(Language::Ja);
  const TitleCase cases[] = {
      {"finished", "Done", "完了"},
      {"finished", "Done · Build fixed", "完了 · Build fixed"},
      {"finished", "Needs you · review", "対応が必要 · review"},
      {"finished", "Done: Build fixed", "Done: Build fixed"},
      {"finished", "Doneness", "Doneness"},
      {"finished", "Done ·", "完了 ·"},
      {"finished", "Done·x", "Done·x"},
      {"question", "Done", "Done"},  // another kind's prefix
      {"failed", "Done", "Done"},
      {"other", "Done", "Done"},
  };
  for (const auto& c : cases) {
    Notice notice;
    notice.kind = c.kind;
    notice.title = c.title;
    const auto texts = notice_texts(notice);
    ASSERT_TRUE(texts) << c.kind << " / " << c.title;
    EXPECT_EQ(texts->title, c.expected) << c.kind << " / " << c.title;
  }
}

TEST(NoticeTexts, FailedPrefixesTranslateAndWorkKeepsTitles) {
  LanguageScope language(Language::Ja);
  const TitleCase cases[] = {
      {"failed", "Failed · x", "失敗 · x"},
      {"failed", "Stopped by the action monitor · x", "アクションモニターにより停止 · x"},
      {"failed", "Schedule can't run", "スケジュールを実行できません"},
      {"question", "Question · Which one?", "質問 · Which one?"},
  };
  for (const auto& c : cases) {
    Notice notice;
    notice.kind = c.kind;
    notice.title = c.title;
    EXPECT_EQ(notice_texts(notice)->title, c.expected) << c.title;
  }
  const auto with_work = read_notice(R"({"kind":"finished","title":"Done","work":{"id":1}})");
  ASSERT_TRUE(with_work);
  EXPECT_EQ(notice_texts(*with_work)->title, "Done");
  const auto failed_with_work = read_notice(
      R"({"kind":"failed","title":"F","body":"This schedule's timing can't be read: x; edit it","work":[1]})");
  ASSERT_TRUE(failed_with_work);
  EXPECT_EQ(notice_texts(*failed_with_work)->body, "This schedule's timing can't be read: x; edit it");
}

TEST(NoticeTexts, ScheduleBodyOfFailedNoticesIsTranslatedWithItsField) {
  LanguageScope language(Language::Ko);
  struct Case {
    const char* kind;
    const char* body;
    const char* expected;
  } cases[] = {
      {"failed", "This schedule's timing can't be read: every 5 min; edit it",
       "이 예약 작업의 실행 시간을 읽을 수 없어요: every 5 min. 수정해 주세요"},
      {"failed", "This schedule's timing can't be read: ; edit it", "이 예약 작업의 실행 시간을 읽을 수 없어요: . 수정해 주세요"},
      {"finished", "This schedule's timing can't be read: ; edit it", "This schedule's timing can't be read: ; edit it"},
      {"failed", "This schedule's timing can't be read: x; edit", "This schedule's timing can't be read: x; edit"},
      // The two parts may not overlap: the 38 bytes before and the 9 after need 47 at least.
      {"failed", "This schedule's timing can't be read:; edit it", "This schedule's timing can't be read:; edit it"},
  };
  for (const auto& c : cases) {
    Notice notice;
    notice.kind = c.kind;
    notice.title = "Failed";
    notice.body = c.body;
    EXPECT_EQ(notice_texts(notice)->body, c.expected) << c.kind << " / " << c.body;
  }
}

HostServices host_services(platform::WindowShell& shell) {
  HostServices services;
  services.shell = &shell;
  services.login_path = std::make_shared<LoginPathCell>();
  return services;
}

class NoticeHandling : public testing::Test {
 protected:
  NoticeHandling() : registry(host_services(shell), std::make_shared<InstalledHostCell>(), true, HostTimings{}) {
    Host host;
    host.generation = 7;
    host.pending = 1;
    registry.entries.emplace("main", std::move(host));
    services.refresh_tray = [this] {
      // The tray reads the count afresh: it must see the new value, with the lock free.
      std::unique_lock lock(registry.lock, std::try_to_lock);
      EXPECT_TRUE(lock.owns_lock()) << "refresh_tray called with the Hosts lock held";
      tray_saw.push_back(registry.entries.count("main") ? registry.entries.at("main").pending : -999);
    };
    services.window_has_focus = [this](const std::string& label) { return focused == label; };
    services.show_notification = [this](const std::string& title, const std::string& body) {
      shown.emplace_back(title, body);
    };
  }

  void handle(const std::string& json, std::uint64_t generation = 7, const std::string& label = "main") {
    handle_notice(registry, services, label, generation, json);
  }
  std::int64_t pending() { return registry.entries.at("main").pending; }

  test::FakeWindowShell shell;
  HostRegistry registry;
  NoticeServices services;
  std::optional<std::string> focused;
  std::vector<std::int64_t> tray_saw;
  std::vector<std::pair<std::string, std::string>> shown;
};

TEST_F(NoticeHandling, ACurrentNoticeSetsTheCountRefreshesTheTrayAndShowsOneNotification) {
  handle(R"({"title":"Done · Build","body":"All green","pending":4,"sound":true})");
  EXPECT_EQ(pending(), 4);
  EXPECT_EQ(tray_saw, (std::vector<std::int64_t>{4}));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], (std::pair<std::string, std::string>{"Done · Build", "All green"}));
}

TEST_F(NoticeHandling, StaleGenerationsUnknownHostsAndInvalidRecordsChangeNothing) {
  const struct {
    const char* name;
    std::string json;
    std::uint64_t generation;
    std::string label;
  } cases[] = {
      {"older generation", R"({"title":"T","pending":9})", 6, "main"},
      {"newer generation", R"({"title":"T","pending":9})", 8, "main"},
      {"unknown label", R"({"title":"T","pending":9})", 7, "folder-2"},
      {"invalid record", R"({"title":5,"pending":9})", 7, "main"},
      {"not JSON", "Done", 7, "main"},
  };
  for (const auto& c : cases) {
    handle(c.json, c.generation, c.label);
    EXPECT_EQ(pending(), 1) << c.name;
    EXPECT_TRUE(tray_saw.empty()) << c.name;
    EXPECT_TRUE(shown.empty()) << c.name;
  }
}

TEST_F(NoticeHandling, PendingOnlyAndTitlelessNoticesUpdateTheTrayAndShowNothing) {
  handle(R"({"pending":-2})");
  EXPECT_EQ(pending(), -2) << "a negative count is stored as given";
  handle(R"({"body":"no title"})");
  EXPECT_EQ(pending(), -2) << "a notice without pending leaves the count";
  EXPECT_EQ(tray_saw, (std::vector<std::int64_t>{-2, -2}));
  EXPECT_TRUE(shown.empty());
}

TEST_F(NoticeHandling, TheFocusedHostWindowSuppressesViewedNotices) {
  const struct {
    const char* name;
    std::optional<std::string> focused;
    const char* viewed;  // the JSON member, or empty
    bool shown;
  } cases[] = {
      {"focused, viewed absent", "main", "", false},
      {"focused, viewed true", "main", R"(,"viewed":true)", false},
      {"focused, viewed false", "main", R"(,"viewed":false)", true},
      {"another window focused", "folder-2", "", true},
      {"no window focused", std::nullopt, R"(,"viewed":true)", true},
  };
  for (const auto& c : cases) {
    shown.clear();
    focused = c.focused;
    handle(std::string(R"({"title":"T")") + c.viewed + "}");
    EXPECT_EQ(shown.size(), c.shown ? 1u : 0u) << c.name;
  }
}

}  // namespace
}  // namespace corvantel::hosts
