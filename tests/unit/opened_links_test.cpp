// Opened links: which folder links need the person's consent, what each kind of link leads to,
// the confirmation thread's wait for the main window, the listener's strictness, and the links
// the shell was started with.

#include "desktop/opened_links.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "support/temp_home.hpp"

namespace corvantel::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Calls = std::vector<std::string>;

std::string folder_link(const std::string& folder) { return "corvantel://open?folder=" + folder; }

// Folders on disk: R is recent, N is not; links to both, a file and a long crafted path.
struct Tree {
  test::TempHome home;
  std::string recent;  // canonical
  std::string other;   // canonical, never opened
  std::string link_to_recent;
  std::string link_to_other;
  std::string file;

  Tree() {
    const fs::path root = fs::canonical(home.root());
    fs::create_directories(root / "recent");
    fs::create_directories(root / "other");
    fs::create_directory_symlink(root / "recent", root / "to-recent");
    fs::create_directory_symlink(root / "other", root / "to-other");
    test::write_file(root / "notes.txt", "x");
    recent = (root / "recent").string();
    other = (root / "other").string();
    link_to_recent = (root / "to-recent").string();
    link_to_other = (root / "to-other").string();
    file = (root / "notes.txt").string();
  }
  // Shows the recent folder at its start, names the other one once resolved.
  std::string crafted_path() const {
    std::string path = recent;
    for (int i = 0; i < 120; ++i) path += "/.";
    return path + "/../other";
  }
};

// Recording services; spawned threads are held and run by the test.
struct FakeOpenedLinks {
  OpenedLinkServices services;
  std::vector<std::string> recent;
  int recent_reads = 0;
  int main_appears_after = 0;  // has_window calls answering false first; -1: never
  bool post_works = true;
  std::mutex mutex;
  Calls calls;
  std::vector<core::ConfirmPrompt> prompts;
  std::vector<std::function<void()>> spawned;
  std::vector<std::function<void()>> error_closers;  // one per error message still shown
  Joining joining;
  Connecting connecting;

  FakeOpenedLinks() {
    core::clear_link_dialog_flag();
    services.recent_folders = [this] {
      ++recent_reads;
      return recent;
    };
    services.open_folder_path = [this](const std::string& f) { record("open " + f); };
    services.show_error = [this](const std::string& m, std::function<void()> closed) {
      record("error " + m);
      error_closers.push_back(std::move(closed));
    };
    services.open_main_window = [this] { record("open main"); };
    services.has_window = [this](const std::string& label) {
      std::lock_guard lock(mutex);
      if (label != "main" || main_appears_after < 0) return false;
      if (main_appears_after == 0) return true;
      --main_appears_after;
      return false;
    };
    services.show_window = [this](const std::string& label) { record("show " + label); };
    services.post_open_folder_prompt = [this](core::ConfirmPrompt prompt) {
      if (!post_works) return false;
      std::lock_guard lock(mutex);
      prompts.push_back(std::move(prompt));
      return true;
    };
    services.spawn = [this](std::function<void()> body) { spawned.push_back(std::move(body)); };
    services.queue = platform::SerialQueues(
        [this](std::function<void()> body) {
          spawned.push_back(std::move(body));
          return true;
        },
        kOpenedLinkEventsMaxWaiting);
    services.joining = &joining;
    services.connecting = &connecting;
    services.delivery.open_main_window = services.open_main_window;
    services.delivery.send_page_event = [this](const std::string& label, std::string_view event,
                                               const std::string& detail) {
      record(label + " " + std::string(event) + " " + detail);
    };
    services.timings = {1ms, 200ms};
  }
  ~FakeOpenedLinks() { core::clear_link_dialog_flag(); }

  void record(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  void run_spawned() {
    auto bodies = std::exchange(spawned, {});
    for (auto& body : bodies) body();
  }
  void close_errors() {
    auto closers = std::exchange(error_closers, {});
    for (auto& closed : closers) closed();
  }
};

std::string not_a_folder(const std::string& folder) { return "error " + folder + " is not a folder Corvantel can open."; }

TEST(IsNewFolderLink, OnlyCorvantelLinksToFoldersOutsideTheRecentListAreNew) {
  Tree t;
  const std::vector<std::string> recent = {t.recent};
  struct Case {
    const char* name;
    std::string url;
    std::string folder;
    std::vector<std::string> recent;
    bool is_new;
  };
  const Case cases[] = {
      {"same bytes", folder_link(t.recent), t.recent, recent, false},
      {"same path with a trailing slash", folder_link(t.recent + "/"), t.recent + "/", recent, false},
      {"same path with repeated separators", folder_link(t.recent), t.recent + "//.", recent, false},
      {"a link whose target is recent", folder_link(t.link_to_recent), t.link_to_recent, recent, false},
      {"another folder", folder_link(t.other), t.other, recent, true},
      {"a folder that does not exist", folder_link(t.other + "/missing"), t.other + "/missing", recent, true},
      {"an empty recent list", folder_link(t.recent), t.recent, {}, true},
      {"a file address is never confirmed", "file://" + t.other, t.other, recent, false},
      {"nor with an empty recent list", "file://" + t.other, t.other, {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_new_folder_link(c.url, c.folder, c.recent), c.is_new) << c.name;
}

TEST(FolderLinkAction, TheCanonicalFolderIsComparedShownAndOpened) {
  Tree t;
  const std::vector<std::string> recent = {t.recent};
  using Kind = FolderLinkAction::Kind;
  struct Case {
    const char* name;
    std::string url;
    std::optional<FolderLinkAction> expected;
  };
  const Case cases[] = {
      {"recent opens at once", folder_link(t.recent), FolderLinkAction{Kind::Open, t.recent}},
      {"a link to a recent folder opens its target", folder_link(t.link_to_recent), FolderLinkAction{Kind::Open, t.recent}},
      {"a new folder is confirmed", folder_link(t.other), FolderLinkAction{Kind::Confirm, t.other}},
      {"through a link, its target is confirmed", folder_link(t.link_to_other), FolderLinkAction{Kind::Confirm, t.other}},
      {"a crafted path is confirmed as where it leads", folder_link(t.crafted_path()),
       FolderLinkAction{Kind::Confirm, t.other}},
      {"a file address opens without asking", "file://" + t.other, FolderLinkAction{Kind::Open, t.other}},
      {"a missing folder", folder_link(t.other + "/missing"), FolderLinkAction{Kind::NotAFolder, t.other + "/missing"}},
      {"a file", folder_link(t.file), FolderLinkAction{Kind::NotAFolder, t.file}},
      {"a NUL byte cuts nothing short", folder_link(t.recent + "%00/../other"),
       FolderLinkAction{Kind::NotAFolder, t.recent + std::string(1, '\0') + "/../other"}},
      {"a folder named with ~ is taken literally", folder_link("~/nowhere"), FolderLinkAction{Kind::NotAFolder, "~/nowhere"}},
      {"no folder pair", "corvantel://open?x=1", std::nullopt},
      {"a join link", "corvantel://join?team=https://a.example", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto action = folder_link_action(c.url, recent);
    ASSERT_EQ(action.has_value(), c.expected.has_value()) << c.name;
    if (!action) continue;
    EXPECT_EQ(action->kind, c.expected->kind) << c.name;
    EXPECT_EQ(action->folder, c.expected->folder) << c.name;
  }
}

TEST(HandleOpenedUrls, EachLinkInOrderGoesWhereItsKindSays) {
  Tree t;
  FakeOpenedLinks f;
  f.recent = {t.recent};
  handle_opened_urls(f.services,
                     {"corvantel://join?team=https://a.example/x", "corvantel://connect?state=s&code=c",
                      folder_link(t.link_to_recent), folder_link(t.other), folder_link(t.link_to_other),
                      folder_link(t.other + "/missing"), "corvantel://open?x=1", "https://example.com/",
                      "file://" + t.other},
                     false);
  EXPECT_EQ(f.recent_reads, 1);
  EXPECT_EQ(f.calls, (Calls{"open main", R"(main corvantel:join "https://a.example")", "open main",
                            "main corvantel:connect null", "open " + t.recent, not_a_folder(t.other + "/missing"),
                            "open " + t.other}));
  EXPECT_EQ(f.joining.pending, "https://a.example");
  EXPECT_EQ(f.connecting.pending, (ConnectLink{"s", "c"}));
  ASSERT_EQ(f.spawned.size(), 2u) << "one confirmation per new folder link";

  // The first confirmation to reach the dialog wins; the other finds the flag up and is dropped.
  f.close_errors();
  f.calls.clear();
  f.run_spawned();
  ASSERT_EQ(f.prompts.size(), 1u);
  EXPECT_EQ(f.prompts[0].title, "Open this folder?");
  EXPECT_EQ(f.prompts[0].label, "main");
  EXPECT_EQ(f.prompts[0].target, t.other);
  EXPECT_NE(f.prompts[0].body.find("\n\n" + t.other + "\n\n"), std::string::npos) << f.prompts[0].body;
  EXPECT_EQ(f.calls, (Calls{"open main", "show main", "open main", "show main"}));
}

TEST(HandleOpenedUrls, AFolderOpenedByOneLinkIsStillNewForTheNextLinkOfTheSameCall) {
  Tree t;
  FakeOpenedLinks f;
  f.recent = {t.recent};
  f.services.open_folder_path = [&](const std::string& folder) {
    f.record("open " + folder);
    f.recent.push_back(folder);  // what opening does to the recent list
  };
  handle_opened_urls(f.services, {"file://" + t.other, folder_link(t.other)}, false);
  EXPECT_EQ(f.calls, Calls{"open " + t.other});
  EXPECT_EQ(f.spawned.size(), 1u);
}

TEST(HandleOpenedUrls, LinksToFoldersThatCannotOpenShowOneMessageAtATime) {
  Tree t;
  FakeOpenedLinks f;
  f.recent = {t.recent};
  const std::string missing = t.other + "/missing";
  // The NUL is shown as a sign, and what follows it is still shown.
  handle_opened_urls(f.services,
                     {folder_link(missing + "%00/after"), folder_link(missing + "2"), "file://" + missing}, false);
  EXPECT_EQ(f.calls, Calls{"error " + missing + "\u2400/after is not a folder Corvantel can open."})
      << "the others are dropped while it is up";
  EXPECT_TRUE(core::link_dialog_flag_raised());

  f.close_errors();
  EXPECT_FALSE(core::link_dialog_flag_raised()) << "closing the message lowers the flag";
  f.calls.clear();
  handle_opened_urls(f.services, {folder_link(missing + "3")}, false);
  EXPECT_EQ(f.calls, Calls{not_a_folder(missing + "3")}) << "the next link gets its message";
  f.close_errors();

  // "Open this folder?" or "Open in another app?" is up: the message is dropped, not queued.
  ASSERT_TRUE(core::raise_link_dialog_flag());
  f.calls.clear();
  handle_opened_urls(f.services, {folder_link(missing + "4")}, false);
  EXPECT_TRUE(f.calls.empty());
  EXPECT_TRUE(f.error_closers.empty());
}

TEST(ConfirmOpenFolderThread, WaitsForMainThenAsksOverItOnceAndGivesUpAtTheLimit) {
  const std::string folder = "/srv/" + std::string(400, 'a') + "\xFF";
  struct Case {
    const char* name;
    bool at_launch;
    int main_appears_after;
    bool flag_already_up;
    bool post_works;
    Calls calls;
    std::size_t prompts;
    bool flag_after;
  };
  const Case cases[] = {
      {"at run time it opens main first", false, 3, false, true, {"open main", "show main"}, 1, true},
      {"at launch setup opens main", true, 0, false, true, {"show main"}, 1, true},
      {"no main within the limit: dropped", false, -1, false, true, {"open main"}, 0, false},
      {"another link dialog is up: dropped", true, 0, true, true, {"show main"}, 0, true},
      {"the prompt cannot be handed over", true, 0, false, false, {"show main"}, 0, false},
  };
  for (const auto& c : cases) {
    FakeOpenedLinks f;
    f.main_appears_after = c.main_appears_after;
    f.post_works = c.post_works;
    if (c.flag_already_up) core::raise_link_dialog_flag();
    const auto began = std::chrono::steady_clock::now();
    confirm_open_folder_thread(f.services, folder, c.at_launch);
    EXPECT_EQ(f.calls, c.calls) << c.name;
    ASSERT_EQ(f.prompts.size(), c.prompts) << c.name;
    EXPECT_EQ(core::link_dialog_flag_raised(), c.flag_after) << c.name;
    if (c.main_appears_after < 0) {
      EXPECT_GE(std::chrono::steady_clock::now() - began, f.services.timings.limit) << c.name;
    }
    if (c.prompts == 1) {
      EXPECT_EQ(f.prompts[0].target, folder) << "the folder is opened whole";
      EXPECT_NE(f.prompts[0].body.find("/srv/" + std::string(295, 'a') + "\u2026"), std::string::npos)
          << "shown cut to 300 characters";
    }
  }
}

TEST(ConfirmOpenFolderThread, PollsForMainWithTheProductsTimings) {
  FakeOpenedLinks f;
  f.services.timings = {};
  f.main_appears_after = 2;
  const auto began = std::chrono::steady_clock::now();
  confirm_open_folder_thread(f.services, "/srv/p", false);
  EXPECT_GE(std::chrono::steady_clock::now() - began, 100ms) << "two 50 ms sleeps before main is found";
  EXPECT_EQ(f.prompts.size(), 1u);
}

TEST(OpenedUrlsListener, AcceptsOnlyAStrictArrayOfAbsoluteAddresses) {
  struct Case {
    std::string payload;
    std::optional<std::vector<std::string>> urls;
  };
  const Case cases[] = {
      {R"(["corvantel://join?team=https://a.example"])", std::vector<std::string>{"corvantel://join?team=https://a.example"}},
      {" \n[ \"a://b\" ,\t\"file:///x\" ] \r\n", std::vector<std::string>{"a://b", "file:///x"}},
      {"[]", std::vector<std::string>{}},
      {R"(["a:\/\/b"])", std::vector<std::string>{"a://b"}},
      // a bare "%" is kept as it is, as a browser keeps it
      {R"(["corvantel://open?folder=/home/u/100%", "corvantel://connect?state=s&x=%zz"])",
       std::vector<std::string>{"corvantel://open?folder=/home/u/100%", "corvantel://connect?state=s&x=%zz"}},
      {R"(["a://b", 5])", std::nullopt},
      {R"(["a://b", "not a link"])", std::nullopt},
      {R"(["a://b", "/home/u/p"])", std::nullopt},
      {R"(["a://b", null])", std::nullopt},
      {R"([["a://b"]])", std::nullopt},
      {R"({"url": "a://b"})", std::nullopt},
      {R"("a://b")", std::nullopt},
      {R"(["a://b",])", std::nullopt},
      {R"(["a://b"] x)", std::nullopt},
      {R"(["a://b"]["c://d"])", std::nullopt},
      {R"(["a://b)", std::nullopt},
      {R"(["a://b\u0000c"])", std::nullopt},
      {"[\"a://b\xFF\"]", std::nullopt},
      {"", std::nullopt},
      {"[\"a://" + std::string(kOpenedUrlsPayloadMaxBytes, 'b') + "\"]", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_opened_urls(c.payload), c.urls) << c.payload.substr(0, 60);

  // One bad element drops the whole event: nothing at all is handled.
  FakeOpenedLinks f;
  opened_urls_listener(f.services, R"(["corvantel://join?team=https://a.example", 1])");
  EXPECT_TRUE(f.spawned.empty());
  // A good one is handled off the emitting thread, as a run-time link.
  opened_urls_listener(f.services, R"(["corvantel://join?team=https://a.example"])");
  EXPECT_TRUE(f.calls.empty());
  ASSERT_EQ(f.spawned.size(), 1u);
  f.run_spawned();
  EXPECT_EQ(f.calls, (Calls{"open main", R"(main corvantel:join "https://a.example")"}));
}

TEST(OpenedUrlsListener, EventsWaitForOneWorkerThatHandlesThemInOrderAndEndsWhenIdle) {
  FakeOpenedLinks f;
  const auto join = [](const std::string& host) { return R"(["corvantel://join?team=https://)" + host + R"("])"; };
  // An event that comes while the worker handles another waits for it.
  bool posted_meanwhile = false;
  f.services.delivery.open_main_window = nullptr;
  f.services.delivery.send_page_event = [&](const std::string&, std::string_view, const std::string& detail) {
    f.record(detail);
    if (!std::exchange(posted_meanwhile, true)) opened_urls_listener(f.services, join("c.example"));
  };
  opened_urls_listener(f.services, join("a.example"));
  opened_urls_listener(f.services, join("b.example"));
  ASSERT_EQ(f.spawned.size(), 1u) << "one worker for the events that wait";
  f.run_spawned();
  EXPECT_TRUE(f.spawned.empty()) << "the event that came meanwhile went to the running worker";
  EXPECT_EQ(f.calls, (Calls{R"("https://a.example")", R"("https://b.example")", R"("https://c.example")"}));
  EXPECT_EQ(f.joining.pending, "https://c.example") << "the latest link is the one left pending";

  // Idle, the worker has ended; the next event starts another.
  opened_urls_listener(f.services, join("d.example"));
  ASSERT_EQ(f.spawned.size(), 1u);
  f.run_spawned();
  EXPECT_EQ(f.joining.pending, "https://d.example");
}

TEST(OpenedUrlsListener, EventsBeyondTheWaitingLimitAreDroppedEachWithOneLineThatNamesNoLink) {
  FakeOpenedLinks f;
  f.services.delivery.open_main_window = nullptr;
  // Links that must never reach a log: a connect code, a team address, a folder.
  const std::string one = R"(["corvantel://connect?state=st4te&code=s3cret-code"])";
  const std::string two = R"(["corvantel://join?team=https://team.example", "corvantel://open?folder=/home/u/private"])";
  testing::internal::CaptureStderr();
  for (std::size_t i = 0; i < kOpenedLinkEventsMaxWaiting; ++i) opened_urls_listener(f.services, one);
  const std::string while_room = testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  opened_urls_listener(f.services, one);
  opened_urls_listener(f.services, two);
  opened_urls_listener(f.services, one);
  opened_urls_listener(f.services, R"(["corvantel://connect?state=x", 1])");  // no event: dropped silently
  const std::string dropped = testing::internal::GetCapturedStderr();

  EXPECT_EQ(while_room, "") << "an event that may wait is not logged";
  EXPECT_EQ(dropped,
            "corvantel: dropped an opened link: 32 earlier openings are still waiting\n"
            "corvantel: dropped 2 opened links: 32 earlier openings are still waiting\n"
            "corvantel: dropped an opened link: 32 earlier openings are still waiting\n");
  for (const char* secret : {"s3cret", "st4te", "team.example", "private", "corvantel://"}) {
    EXPECT_EQ(dropped.find(secret), std::string::npos) << secret;
  }
  // Only the events that waited are handled; the next event finds room again.
  f.run_spawned();
  EXPECT_EQ(f.calls.size(), kOpenedLinkEventsMaxWaiting);
  testing::internal::CaptureStderr();
  opened_urls_listener(f.services, one);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  f.run_spawned();  // a waiting event holds the queue it waits in
}

TEST(HandleLaunchLinks, NewFoldersAreConfirmedOthersJoinTheFolderListThenJoinsThenConnects) {
  Tree t;
  FakeOpenedLinks f;
  f.recent = {t.recent};
  const auto folders = handle_launch_links(
      f.services, {"corvantel://connect?state=s1", folder_link(t.other), "corvantel://join?team=https://a.example",
                   folder_link(t.link_to_recent), "corvantel://connect?state=s2", "file://" + t.other,
                   folder_link(t.file), "corvantel://join?team=https://b.example"});
  EXPECT_EQ(folders, (std::vector<std::string>{t.recent, t.other}));
  EXPECT_EQ(f.calls, (Calls{not_a_folder(t.file), R"(main corvantel:join "https://a.example")",
                            R"(main corvantel:join "https://b.example")", "main corvantel:connect null",
                            "main corvantel:connect null"}))
      << "nothing opens the main window: setup does";
  EXPECT_EQ(f.joining.pending, "https://b.example");
  EXPECT_EQ(f.connecting.pending, (ConnectLink{"s2", std::nullopt}));

  ASSERT_EQ(f.spawned.size(), 1u);
  f.close_errors();
  f.calls.clear();
  f.run_spawned();
  EXPECT_EQ(f.calls, Calls{"show main"}) << "a launch confirmation waits for setup's main window";
  ASSERT_EQ(f.prompts.size(), 1u);
  EXPECT_EQ(f.prompts[0].target, t.other);

  FakeOpenedLinks none;
  EXPECT_TRUE(handle_launch_links(none.services, {}).empty());
  EXPECT_EQ(none.recent_reads, 0) << "without launch links the recent list is not read";
}

}  // namespace
}  // namespace corvantel::desktop
