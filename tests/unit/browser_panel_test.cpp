// The browser panel on a fake window shell: tabs found by label, the front tab, placement, the
// tab opener and its handlers, the events, the nine scope and tab commands and the six media
// commands with their argument errors.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "browser/browser_commands.hpp"
#include "browser/media_commands.hpp"
#include "browser/media_rail.hpp"
#include "browser/placement.hpp"
#include "browser/scope_commands.hpp"
#include "browser/scope_tabs.hpp"
#include "browser/tab_list.hpp"
#include "browser/tab_opener.hpp"
#include "support/fake_window_shell.hpp"

namespace corvantel::browser {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kAppPage = "http://127.0.0.1:4100/";

struct Event {
  std::string name;
  json detail;
};

struct Answer {
  bool ok = false;
  std::string json;  // the value, or the error as a JSON string
  std::string error() const { return ok ? std::string() : json::parse(json).get<std::string>(); }
};

class BrowserPanel : public testing::Test {
 protected:
  void SetUp() override {
    shell.add_window("main", kAppPage);
    services.shell = &shell;
    services.pages = &pages;
    services.check_caller = [this](const std::string&) -> Result<void> {
      if (caller_refused) return fail("not allowed here");
      return {};
    };
    services.post_to_main = [this](std::function<void()> task) {
      if (!main_posts_work) return false;
      if (hold_main) held.push_back(std::move(task));
      else task();
      return true;
    };
    services.start_thread = [this](std::function<void()> body) {
      if (threads_fail) return false;
      threads.push_back(std::move(body));
      return true;
    };
    services.route_external_link = [this](const std::string& window, const std::string& url) {
      routed.push_back(window + " " + url);
    };
    services.now = [this] { return now; };
  }

  std::string prefix(const std::string& scope, const std::string& window = "main") {
    return make_scope_prefix(window, scope);
  }
  std::string label(const std::string& scope, std::uint32_t tab, const std::string& window = "main") {
    return tab_label(prefix(scope, window), tab);
  }

  // A tab that exists already, as the opener would have built it.
  void add_tab(const std::string& scope, std::uint32_t tab, const std::string& url = "https://example.com/",
               const std::string& window = "main") {
    platform::ChildWebviewSpec spec;
    spec.label = label(scope, tab, window);
    spec.url = url;
    ASSERT_TRUE(shell.add_child_webview(window, spec));
  }

  Answer call(const std::string& command, json args, const std::string& caller = "main") {
    Answer answer;
    bool answered = false;
    core::Invocation inv{command, std::move(args), caller, caller,
                         platform::IpcReply([&](bool ok, std::string text) {
                           answered = true;
                           answer = {ok, std::move(text)};
                         })};
    run_browser_command(std::move(inv), services);
    EXPECT_TRUE(answered) << command << " must answer before it returns";
    return answer;
  }
  // The same with the body as the page sent it.
  Answer call_text(const std::string& command, const std::string& body) {
    Answer answer;
    core::Invocation inv{command, json::parse(body), "main", "main",
                         platform::IpcReply([&](bool ok, std::string text) { answer = {ok, std::move(text)}; }), body};
    run_browser_command(std::move(inv), services);
    return answer;
  }

  std::vector<Event> events() const {
    std::vector<Event> out;
    for (const auto& script : shell.texts("eval", "main")) {
      const std::string start = "window.dispatchEvent(new CustomEvent('";
      EXPECT_TRUE(script.starts_with(start)) << script;
      auto name_end = script.find("',{detail:");
      EXPECT_TRUE(script.ends_with("}))")) << script;
      std::string detail = script.substr(name_end + 10, script.size() - name_end - 10 - 3);
      out.push_back({script.substr(start.size(), name_end - start.size()), json::parse(detail)});
    }
    return out;
  }
  std::vector<std::string> event_names() const {
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e.name);
    return out;
  }
  // "kind label" for the child requests (and page events) in order, labels shortened to the tab
  // number of scope "agent" ("position 2"), the page as "main".
  std::vector<std::string> trace() {
    std::vector<std::string> out;
    for (const auto& line : shell.trace({"add-child", "position", "size", "show-child", "hide-child", "close-child",
                                         "eval-child", "navigate-child", "eval"})) {
      std::string shortened = line;
      const std::string p = prefix("agent");
      if (auto at = shortened.find(p); at != std::string::npos) shortened.erase(at, p.size());
      out.push_back(shortened);
    }
    return out;
  }
  std::optional<ScopeRecord> record(const std::string& scope) { return read_scope_record(pages, prefix(scope)); }

  test::FakeWindowShell shell;
  Pages pages;
  BrowserServices services;
  bool caller_refused = false;
  bool main_posts_work = true;
  bool hold_main = false;
  std::vector<std::function<void()>> held;
  std::vector<std::function<void()>> threads;
  bool threads_fail = false;  // start_thread cannot start a thread
  std::vector<std::string> routed;
  MonotonicTime now{};
};

// --- tabs, front tab, placement --------------------------------------------------------------

using ScopeTabs = BrowserPanel;

TEST_F(ScopeTabs, AreFoundByLabelInAscendingOrderAndPerWindow) {
  shell.add_window("other", kAppPage);
  add_tab("agent", 10);
  add_tab("agent", 2);
  add_tab("agent", 1, "https://example.com/", "other");
  add_tab("news", 1);
  auto tabs = list_scope_tabs(services, "main", "agent");
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0].tab, 2u);
  EXPECT_EQ(tabs[1].tab, 10u);
  EXPECT_EQ(tabs[1].label, label("agent", 10));
  EXPECT_EQ(list_scope_tabs(services, "other", "agent").size(), 1u) << "the same scope in two windows";
}

TEST_F(ScopeTabs, FrontIsTheRecordedTabWhileOpenElseTheHighest) {
  EXPECT_FALSE(find_front_tab(services, "main", "agent"));
  change_scope_record(pages, prefix("agent"), [](ScopeRecord& r) { r.front = 1; });
  EXPECT_FALSE(find_front_tab(services, "main", "agent")) << "no tab, whatever the record says";
  add_tab("agent", 1);
  add_tab("agent", 2);
  EXPECT_EQ(find_front_tab(services, "main", "agent")->tab, 1u);
  ASSERT_TRUE(close_tab_page(services, label("agent", 1)));
  EXPECT_EQ(find_front_tab(services, "main", "agent")->tab, 2u);
  forget_scope_record(pages, prefix("agent"));
  add_tab("agent", 5);
  EXPECT_EQ(find_front_tab(services, "main", "agent")->tab, 5u) << "no record: the highest";
}

TEST_F(ScopeTabs, AFailedCloseStillForgetsTheStamp) {
  add_tab("agent", 1);
  ASSERT_TRUE(take_show_stamp(pages, label("agent", 1), 7));
  shell.fail_child_requests("close-child", label("agent", 1), "could not deliver");
  auto closed = close_tab_page(services, label("agent", 1));
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "could not deliver");
  EXPECT_TRUE(take_show_stamp(pages, label("agent", 1), 7)) << "the stamp was forgotten";
}

using Placement = BrowserPanel;

TEST_F(Placement, RoundsEdgesHalfAwayFromZeroAndSizesAsEdgeDifferences) {
  struct Case {
    Bounds in;
    Bounds out;
  };
  const Case cases[] = {
      {{10.5, 20.4, 100.2, 50.5}, {11, 20, 100, 51}},
      {{-0.5, 0, 1, 1}, {-1, 0, 2, 1}},
      {{2.5, -2.5, 0.2, 0.4}, {3, -3, 0, 1}},
      {{10, 20, 300, 400}, {10, 20, 300, 400}},
  };
  for (const auto& c : cases) EXPECT_EQ(place_bounds(c.in), c.out) << c.in.x << "," << c.in.y;
}

TEST_F(Placement, PlacesThenShowsTheFrontAndHidesTheOthersInTabOrder) {
  for (std::uint32_t t : {1, 2, 3}) add_tab("agent", t);
  change_scope_record(pages, prefix("agent"), [](ScopeRecord& r) {
    r.front = 2;
    r.bounds = Bounds{10.5, 20.4, 100.2, 50.5};
  });
  ASSERT_TRUE(apply_scope_placement(services, "main", "agent"));
  EXPECT_EQ(trace(), (std::vector<std::string>{"add-child 1", "add-child 2", "add-child 3", "hide-child 1",
                                               "position 2", "size 2", "show-child 2", "hide-child 3"}));
  EXPECT_EQ(shell.texts("position", label("agent", 2)), std::vector<std::string>{"11,20"});
  EXPECT_EQ(shell.texts("size", label("agent", 2)), std::vector<std::string>{"100,51"});

  shell.clear_requests();
  change_scope_record(pages, prefix("agent"), [](ScopeRecord& r) { r.bounds.reset(); });
  ASSERT_TRUE(apply_scope_placement(services, "main", "agent"));
  EXPECT_EQ(trace(), (std::vector<std::string>{"hide-child 1", "hide-child 2", "hide-child 3"}));
}

TEST_F(Placement, ShowsTheHighestTabWhenTheRecordedFrontIsGone) {
  add_tab("agent", 1);
  add_tab("agent", 3);
  change_scope_record(pages, prefix("agent"), [](ScopeRecord& r) {
    r.front = 5;
    r.bounds = Bounds{0, 0, 10, 10};
  });
  ASSERT_TRUE(apply_scope_placement(services, "main", "agent"));
  EXPECT_TRUE(shell.child(label("agent", 3))->visible);
  EXPECT_FALSE(shell.child(label("agent", 1))->visible);
}

TEST_F(Placement, TheFirstFailureEndsTheRunAndLeavesLaterTabsAlone) {
  for (std::uint32_t t : {1, 2, 3}) add_tab("agent", t);
  shell.fail_child_requests("hide-child", label("agent", 1), "gone");
  auto placed = apply_scope_placement(services, "main", "agent");
  ASSERT_FALSE(placed);
  EXPECT_EQ(placed.error(), "gone");
  EXPECT_EQ(shell.texts("hide-child", label("agent", 2)).size(), 0u);
  EXPECT_EQ(shell.texts("hide-child", label("agent", 3)).size(), 0u);
}

TEST_F(Placement, AWindowOnTheStatusPageHidesAllItsTabsUntilItsPagePlacesThemAgain) {
  shell.add_window("main-2", kAppPage);
  for (std::uint32_t t : {1, 2}) add_tab("agent", t);
  add_tab("news", 1);
  add_tab("agent", 1, "https://x.example/", "main-2");  // "browser-main-2-…": begins like main's
  for (const auto& [scope, window] : {std::pair{"agent", "main"}, {"news", "main"}, {"agent", "main-2"}}) {
    change_scope_record(pages, prefix(scope, window), [](ScopeRecord& r) { r.bounds = Bounds{0, 0, 10, 10}; });
    ASSERT_TRUE(apply_scope_placement(services, window, scope));
  }
  change_scope_record(pages, prefix("agent"), [](ScopeRecord& r) { r.front = 1; });
  ASSERT_TRUE(apply_scope_placement(services, "main", "agent"));

  hide_window_tabs(services, "main");
  for (const auto& tab : {label("agent", 1), label("agent", 2), label("news", 1)})
    EXPECT_FALSE(shell.child(tab)->visible) << tab;
  EXPECT_TRUE(shell.child(label("agent", 1, "main-2"))->visible) << "another window's tabs stay";
  EXPECT_EQ(record("agent"), (ScopeRecord{std::nullopt, 1})) << "the front stays for the next placement";
  EXPECT_EQ(shell.child_webview_labels().size(), 4u) << "the tabs stay open";

  // What runs without the page (a tab's load, a new tab from a tab's page) keeps them hidden.
  ASSERT_TRUE(apply_scope_placement(services, "main", "agent"));
  ASSERT_TRUE(call("browser_tab_open", {{"scope", "news"}, {"url", "https://y.example/"}}).ok);
  for (const auto& tab : {label("agent", 1), label("news", 1), label("news", 2)})
    EXPECT_FALSE(shell.child(tab)->visible) << tab;

  ASSERT_TRUE(call("browser_place", {{"scope", "agent"}, {"bounds", {5, 6, 7, 8}}}).ok);
  EXPECT_TRUE(shell.child(label("agent", 1))->visible) << "the page's placement shows its front tab again";
  EXPECT_FALSE(shell.child(label("agent", 2))->visible);
}

TEST_F(Placement, MediaScopesPauseHiddenTabsAndBookTheirVisibilityExactly) {
  // Media scopes never get tabs from the opener here, but placement still treats any it finds.
  add_tab("media:feed", 1);
  add_tab("media:feed", 2);
  ASSERT_TRUE(apply_scope_placement(services, "main", "media:feed"));
  EXPECT_EQ(shell.texts("eval-child", label("media:feed", 1)), std::vector<std::string>{kMediaPauseScript});
  EXPECT_EQ(shell.texts("eval-child", label("media:feed", 2)), std::vector<std::string>{kMediaPauseScript});
  EXPECT_TRUE(pages.hidden.contains(prefix("media:feed"))) << "no bounds: hidden";

  change_scope_record(pages, prefix("media:feed"), [](ScopeRecord& r) { r.bounds = Bounds{0, 0, 5, 5}; });
  ASSERT_TRUE(apply_scope_placement(services, "main", "media:feed"));
  EXPECT_FALSE(pages.hidden.contains(prefix("media:feed"))) << "bounds: shown";

  for (std::string scope : {"Media:feed", "media feed", "medi"}) {
    add_tab(scope, 1);
    ASSERT_TRUE(apply_scope_placement(services, "main", scope));
    EXPECT_TRUE(shell.texts("eval-child", label(scope, 1)).empty()) << scope;
    EXPECT_FALSE(pages.hidden.contains(prefix(scope))) << scope;
  }
}

TEST_F(Placement, TheIdleSweepClosesOnlyScopesHiddenLongerThanTheLimitInExistingWindows) {
  add_tab("media:a", 1);
  add_tab("media:b", 1);
  change_scope_record(pages, prefix("media:a"), [](ScopeRecord& r) { r.front = 1; });
  note_media_scope_hidden(pages, "main", "media:a", false, now);
  note_media_scope_hidden(pages, "main", "media:b", false, now);
  note_media_scope_hidden(pages, "gone", "media:c", false, now);

  now += 600s;
  close_idle_media_scopes(services, std::nullopt);
  EXPECT_TRUE(shell.child(label("media:a", 1))) << "exactly 600 s is not idle yet";

  now += 1ms;
  close_idle_media_scopes(services, ExceptedScope{"main", "media:b"});
  EXPECT_FALSE(shell.child(label("media:a", 1))) << "idle: closed";
  EXPECT_FALSE(record("media:a")) << "and its record forgotten";
  EXPECT_TRUE(shell.child(label("media:b", 1))) << "the excepted scope stays open";
  EXPECT_TRUE(pages.hidden.empty()) << "every idle entry leaves the book, the excepted one and the gone window's too";
}

// --- the tab opener and its handlers ----------------------------------------------------------

using TabOpener = BrowserPanel;

TEST_F(TabOpener, NumbersFromTheHighestOpenTabAndReusesAClosedHighestNumber) {
  for (std::uint32_t t : {1, 2, 3}) add_tab("agent", t);
  ASSERT_TRUE(close_tab_page(services, label("agent", 3)));
  EXPECT_EQ(open_scope_tab(services, "main", "agent", "https://example.com/")->tab, 3u);
  ASSERT_TRUE(close_tab_page(services, label("agent", 1)));
  EXPECT_EQ(open_scope_tab(services, "main", "agent", "https://example.com/")->tab, 4u) << "gaps below stay";

  add_tab("gaps", 1);
  add_tab("gaps", 2);
  add_tab("gaps", 5);
  EXPECT_EQ(open_scope_tab(services, "main", "gaps", "https://example.com/")->tab, 6u);
}

TEST_F(TabOpener, BuildsTheTabOffThePageFocusedAndMakesItTheFrontBeforeAnswering) {
  change_scope_record(pages, prefix("agent"), [](ScopeRecord& r) { r.bounds = Bounds{1, 2, 3, 4}; });
  auto opened = open_scope_tab(services, "main", "agent", "https://example.com/a");
  ASSERT_TRUE(opened);
  auto tab = shell.child(label("agent", 1));
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->url, "https://example.com/a");
  EXPECT_TRUE(tab->spec.take_focus);
  EXPECT_EQ(tab->spec.x, kNewTabX);
  EXPECT_EQ(tab->spec.width, kNewTabWidth);
  EXPECT_EQ(record("agent")->front, 1u);
  // Built, placed, announced: all before the opener returns.
  EXPECT_EQ(trace(), (std::vector<std::string>{"add-child 1", "position 1", "size 1",
                                               "show-child 1", "eval main", "eval main"}));
}

TEST_F(TabOpener, RefusesTheThirteenthTabAndMediaScopesWithoutBuildingAnything) {
  for (std::uint32_t t = 1; t <= 11; ++t) add_tab("agent", t);
  EXPECT_TRUE(open_scope_tab(services, "main", "agent", "https://example.com/")) << "the twelfth";
  auto thirteenth = open_scope_tab(services, "main", "agent", "https://example.com/");
  ASSERT_FALSE(thirteenth);
  EXPECT_EQ(thirteenth.error(), "A session keeps at most 12 pages open: close one first");
  EXPECT_FALSE(shell.child(label("agent", 13)));

  auto media = open_scope_tab(services, "main", "media:x", "https://example.com/");
  ASSERT_FALSE(media);
  EXPECT_EQ(media.error(), "Media feeds play in the Mac app");
  EXPECT_TRUE(shell.texts("add-child", label("media:x", 1)).empty());
}

TEST_F(TabOpener, AnswersTheShellsErrorWhenTheLabelIsTaken) {
  shell.fail_child_requests("add-child", label("agent", 1), "A webview labelled x exists already");
  auto opened = open_scope_tab(services, "main", "agent", "https://example.com/");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "A webview labelled x exists already");
}

TEST_F(TabOpener, WithoutAnOutcomeInTimeAnnouncesAndSaysSoAndTheLateTaskStillFinishesTheTab) {
  services.timings.tab_wait = 30ms;
  hold_main = true;
  change_scope_record(pages, prefix("agent"), [](ScopeRecord& r) { r.bounds = Bounds{0, 0, 10, 10}; });
  auto opened = open_scope_tab(services, "main", "agent", "https://example.com/");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "Tab creation outcome is unknown. Browser paused; inspect before resuming, do not repeat");
  EXPECT_EQ(event_names(), (std::vector<std::string>{"corvantel:browser-tabs", "corvantel:browser-page"}));
  EXPECT_TRUE(shell.child(label("agent", 1))) << "the tab stays";

  ASSERT_EQ(held.size(), 1u);
  held.front()();
  EXPECT_EQ(record("agent")->front, 1u);
  EXPECT_EQ(shell.texts("show-child", label("agent", 1)).size(), 1u) << "placed when the main thread got to it";
}

TEST_F(TabOpener, ATaskDroppedUnrunEndsTheWaitAtOnceAndAFailedPostIsAnswered) {
  services.timings.tab_wait = 60s;  // a closed channel, not the time, must end the wait
  services.post_to_main = [](std::function<void()> task) {
    task = nullptr;  // the queue closed under it
    return true;
  };
  auto opened = open_scope_tab(services, "main", "agent", "https://example.com/");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), kTabOutcomeUnknown);

  main_posts_work = false;
  services.post_to_main = [this](std::function<void()>) { return main_posts_work; };
  auto refused = open_scope_tab(services, "main", "other", "https://example.com/");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the main loop has ended");
}

TEST_F(TabOpener, TabsShowOnlyWebAddressesAndHandTheRestToTheLinkPolicyOnlyOnAGesture) {
  struct Case {
    std::string url;
    bool allowed;
  };
  const Case cases[] = {
      {"http://example.com/", true},  {"https://example.com/", true},      {"about:blank", true},
      {"blob:https://example.com/1", true}, {"data:text/html,hi", true},  {"mailto:a@example.com", false},
      {"file:///etc/passwd", false},  {"javascript:alert(1)", false},      {"ftp://example.com/", false},
      {"zoommtg://join", false},      {"not an address", false},
  };
  for (const auto& c : cases) {
    routed.clear();
    EXPECT_EQ(on_tab_navigation(services, "main", c.url, false), c.allowed) << c.url;
    EXPECT_TRUE(routed.empty()) << "a script never opens another program: " << c.url;
    EXPECT_EQ(on_tab_navigation(services, "main", c.url, true), c.allowed) << c.url;
    EXPECT_EQ(routed.size(), c.allowed ? 0u : 1u) << c.url;
  }
}

TEST_F(TabOpener, ANewWindowBecomesTheScopesNextTabOnAThreadOfItsOwn) {
  add_tab("agent", 1);
  on_tab_new_window(services, "main", "agent", "https://example.com/popup", true);
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_FALSE(shell.child(label("agent", 2))) << "the handler does not open it itself";
  threads[0]();
  ASSERT_TRUE(shell.child(label("agent", 2)));
  EXPECT_EQ(shell.child(label("agent", 2))->url, "https://example.com/popup");
  EXPECT_EQ(record("agent")->front, 2u);
  EXPECT_EQ(running_openers(pages, "main"), 0u);

  threads.clear();
  on_tab_new_window(services, "main", "agent", "file:///etc/passwd", true);
  on_tab_new_window(services, "main", "agent", "mailto:a@example.com", false);
  EXPECT_TRUE(threads.empty()) << "an address a tab may not show opens no tab";
  EXPECT_EQ(routed, std::vector<std::string>{"main file:///etc/passwd"});

  shell.close("main");
  on_tab_new_window(services, "main", "agent", "https://example.com/late", true);
  ASSERT_EQ(threads.size(), 1u);
  threads[0]();
  EXPECT_TRUE(shell.texts("add-child", label("agent", 3)).empty()) << "the window went away meanwhile";
}

TEST_F(TabOpener, ARunOfNewWindowsStartsNoMoreOpenersThanAScopeHoldsTabs) {
  for (int i = 0; i < 100; ++i) on_tab_new_window(services, "main", "agent", "https://example.com/", true);
  EXPECT_EQ(threads.size(), kMaxTabsPerScope);
  for (auto& t : threads) t();
  EXPECT_EQ(running_openers(pages, "main"), 0u);
  EXPECT_EQ(list_scope_tabs(services, "main", "agent").size(), kMaxTabsPerScope);
}

TEST_F(TabOpener, OpenersAreCountedPerWindowAndAThreadThatCannotStartGivesItsSlotBack) {
  shell.add_window("main-2", kAppPage);
  threads_fail = true;
  for (int i = 0; i < 100; ++i) on_tab_new_window(services, "main", "agent", "https://example.com/", true);
  EXPECT_EQ(running_openers(pages, "main"), 0u) << "no slot is lost to a thread that never ran";
  threads_fail = false;

  for (int i = 0; i < 20; ++i) on_tab_new_window(services, "main", "agent", "https://example.com/", true);
  EXPECT_EQ(threads.size(), kMaxTabsPerScope) << "after failed starts the window still gets all its openers";
  on_tab_new_window(services, "main-2", "agent", "https://example.com/", true);
  EXPECT_EQ(threads.size(), kMaxTabsPerScope + 1) << "one window's busy openers do not hold up another's";
  EXPECT_EQ(running_openers(pages, "main-2"), 1u);
  for (auto& t : threads) t();
  EXPECT_EQ(running_openers(pages, "main"), 0u);
  EXPECT_EQ(running_openers(pages, "main-2"), 0u);
  EXPECT_EQ(list_scope_tabs(services, "main-2", "agent").size(), 1u);
}

TEST_F(TabOpener, LoadsReportTheListWhenFinishedAndTheFrontsAddressWhenStarted) {
  add_tab("agent", 1, "https://one.example/");
  add_tab("agent", 2, "https://two.example/");
  on_tab_page_load(services, "main", "agent", 1, platform::LoadEvent::Started, "https://one.example/next");
  EXPECT_TRUE(events().empty()) << "tab 1 is not the front";
  on_tab_page_load(services, "main", "agent", 2, platform::LoadEvent::Started, "https://two.example/next");
  on_tab_page_load(services, "main", "agent", 1, platform::LoadEvent::Finished, "https://one.example/next");
  auto seen = events();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].name, "corvantel:browser-page");
  EXPECT_EQ(seen[0].detail, (json{{"scope", "agent"}, {"url", "https://two.example/next"}}));
  EXPECT_EQ(seen[1].name, "corvantel:browser-tabs");
  EXPECT_EQ(seen[1].detail["tabs"]["front"], 2);
}

// --- tab lists and events --------------------------------------------------------------------

using TabLists = BrowserPanel;

TEST_F(TabLists, TheAnswerKeepsFieldOrderAndTheEventSortsKeys) {
  add_tab("agent", 1, "about:blank");
  const TabList list = collect_tab_list(services, "main", "agent");
  EXPECT_EQ(tab_list_answer(list).dump(), R"({"tabs":[{"tab":1,"url":"about:blank"}],"front":1,"paused":false,"driving":false})");
  EXPECT_EQ(write_tab_list_value(list).dump(),
            R"({"driving":false,"front":1,"paused":false,"tabs":[{"tab":1,"url":"about:blank"}]})");
}

TEST_F(TabLists, AnnouncingSendsTheListAndTheFrontsAddressUnlessItIsEmpty) {
  announce_scope_tabs(services, "main", "news");
  ASSERT_EQ(shell.texts("eval", "main").size(), 1u);
  EXPECT_EQ(shell.texts("eval", "main")[0],
            R"(window.dispatchEvent(new CustomEvent('corvantel:browser-tabs',{detail:{"scope":"news","tabs":{"driving":false,"front":null,"paused":false,"tabs":[]}}})))");

  shell.clear_requests();
  add_tab("news", 1, "https://one.example/");
  add_tab("news", 2, "");  // an address that cannot be read is empty
  announce_scope_tabs(services, "main", "news");
  EXPECT_EQ(event_names(), std::vector<std::string>{"corvantel:browser-tabs"}) << "the front's address is empty";

  shell.clear_requests();
  change_scope_record(pages, prefix("news"), [](ScopeRecord& r) { r.front = 1; });
  announce_scope_tabs(services, "main", "news");
  ASSERT_EQ(events().size(), 2u);
  EXPECT_EQ(events()[1].detail, (json{{"scope", "news"}, {"url", "https://one.example/"}}));
}

TEST_F(TabLists, ScopeTextIsEscapedInsideTheScriptAndAMissingPageGetsNothing) {
  const std::string scope = "a'b\"c\\d</script>\u2028";
  announce_scope_tabs(services, "main", scope);
  ASSERT_EQ(events().size(), 1u) << "the detail parses back as JSON";
  EXPECT_EQ(events()[0].detail["scope"], scope);
  shell.clear_requests();
  announce_scope_tabs(services, "nowhere", scope);
  EXPECT_TRUE(shell.requests().empty());
}

// --- arguments and the caller check ------------------------------------------------------------

using BrowserArguments = BrowserPanel;

TEST_F(BrowserArguments, AreReadBeforeTheCallerCheckWithTheIpcLayersTexts) {
  caller_refused = true;  // an argument error wins over "not allowed here"
  const json bounds = {{"x", 1}, {"y", 2}, {"width", 3}, {"height", 4}};
  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  const Case cases[] = {
      {"browser_show", json::object(),
       "invalid args `scope` for command `browser_show`: command browser_show missing required key scope"},
      {"browser_show", {{"scope", 1}},
       "invalid args `scope` for command `browser_show`: invalid type: integer `1`, expected a string"},
      {"browser_show", {{"scope", "s"}, {"url", "https://x/"}, {"at", "5"}, {"bounds", bounds}},
       "invalid args `at` for command `browser_show`: invalid type: string \"5\", expected f64"},
      {"browser_show", {{"scope", "s"}, {"url", "https://x/"}, {"at", 1}},
       "invalid args `bounds` for command `browser_show`: command browser_show missing required key bounds"},
      {"browser_place", {{"scope", "s"}, {"bounds", {10, 20, 300}}},
       "invalid args `bounds` for command `browser_place`: invalid length 3, expected struct Bounds with 4 elements"},
      {"browser_place", {{"scope", "s"}, {"bounds", {10, 20, 300, 400, 500}}},
       "invalid args `bounds` for command `browser_place`: invalid length 5, expected fewer elements in array"},
      {"browser_place", {{"scope", "s"}, {"bounds", {10, "20", 300, 400}}},
       "invalid args `bounds` for command `browser_place`: invalid type: string \"20\", expected f64"},
      {"browser_place", {{"scope", "s"}, {"bounds", "10,20"}},
       "invalid args `bounds` for command `browser_place`: invalid type: string \"10,20\", expected struct Bounds"},
      {"browser_place", {{"scope", "s"}, {"bounds", nullptr}},
       "invalid args `bounds` for command `browser_place`: invalid type: null, expected struct Bounds"},
      {"browser_place", {{"scope", "s"}, {"bounds", {{"x", 1}, {"y", 2}, {"height", 4}}}},
       "invalid args `bounds` for command `browser_place`: missing field `width`"},
      {"browser_place", {{"scope", "s"}, {"bounds", {{"x", 1}, {"y", true}, {"width", 3}, {"height", 4}}}},
       "invalid args `bounds` for command `browser_place`: invalid type: boolean `true`, expected f64"},
      {"browser_hide", {{"scope", nullptr}},
       "invalid args `scope` for command `browser_hide`: invalid type: null, expected a string"},
      {"browser_tabs", {{"scope", "s"}, {"resume", "yes"}},
       "invalid args `resume` for command `browser_tabs`: invalid type: string \"yes\", expected a boolean"},
      {"browser_tab_select", {{"scope", "s"}, {"tab", -1}},
       "invalid args `tab` for command `browser_tab_select`: invalid value: integer `-1`, expected u32"},
      {"browser_tab_select", {{"scope", "s"}, {"tab", 4294967296}},
       "invalid args `tab` for command `browser_tab_select`: invalid value: integer `4294967296`, expected u32"},
      {"browser_tab_close", {{"scope", "s"}, {"tab", 1.5}},
       "invalid args `tab` for command `browser_tab_close`: invalid type: floating point `1.5`, expected u32"},
      {"browser_tab_close", {{"scope", "s"}, {"tab", "1"}},
       "invalid args `tab` for command `browser_tab_close`: invalid type: string \"1\", expected u32"},
      {"browser_tab_open", {{"scope", "s"}},
       "invalid args `url` for command `browser_tab_open`: command browser_tab_open missing required key url"},
      {"browser_close_all", json::object(), "not allowed here"},
      {"browser_media", {{"scope", "media:a"}, {"playing", true}}, "not allowed here"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.command << " " << c.args.dump();
    EXPECT_EQ(answer.error(), c.error) << c.command << " " << c.args.dump();
  }
  EXPECT_TRUE(shell.requests().empty()) << "nothing was done";
  EXPECT_TRUE(pages.scopes.empty());
}

TEST_F(BrowserArguments, ARawBytesPayloadIsRefusedForTheFirstArgument) {
  Answer answer;
  core::Invocation inv{"browser_hide", std::nullopt, "main", "main",
                       platform::IpcReply([&](bool ok, std::string text) { answer = {ok, std::move(text)}; })};
  run_browser_command(std::move(inv), services);
  EXPECT_EQ(answer.error(),
            "invalid args `scope` for command `browser_hide`: command browser_hide expected a value for key scope but "
            "the IPC call used a bytes payload");
}

TEST_F(BrowserArguments, BoundsObjectsAreReadInTheOrderWrittenAndAKeyGivenTwiceIsRefused) {
  caller_refused = true;
  struct Case {
    std::string body;
    std::string reason;
  };
  const Case cases[] = {
      {R"({"scope":"s","bounds":{"x":1,"x":2,"y":3,"width":4,"height":5}})", "duplicate field `x`"},
      {R"({"scope":"s","bounds":{"y":"a","x":"b","width":4,"height":5}})", "invalid type: string \"a\", expected f64"},
      {R"({"scope":"s","bounds":{"height":[1],"x":{}}})", "invalid type: sequence, expected f64"},
      {R"({"scope":"s","bounds":{"z":1,"z":2,"x":1,"y":2,"width":3}})", "missing field `height`"},
      {R"({"scope":"s","bounds":{"x":1,"x":1},"bounds":[1,2,3]})", "invalid length 3, expected struct Bounds with 4 elements"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call_text("browser_place", c.body).error(), "invalid args `bounds` for command `browser_place`: " + c.reason)
        << c.body;
  }
  caller_refused = false;
  EXPECT_TRUE(call_text("browser_place", R"({"scope":"s","bounds":{"x":1,"y":2,"width":3,"height":4,"extra":[]}})").ok)
      << "other keys are ignored";
}

TEST_F(BrowserArguments, TheObjectAndTheArrayFormAreTheSameBounds) {
  add_tab("agent", 1);
  ASSERT_TRUE(call("browser_place", {{"scope", "agent"}, {"bounds", {10, 20, 300, 400}}}).ok);
  EXPECT_EQ(record("agent")->bounds, (Bounds{10, 20, 300, 400}));
  ASSERT_TRUE(
      call_text("browser_place", R"({"scope":"agent","bounds":{"height":40,"width":30,"y":2,"x":1}})").ok);
  EXPECT_EQ(record("agent")->bounds, (Bounds{1, 2, 30, 40}));
}

TEST_F(BrowserArguments, ARefusedCallerChangesNothing) {
  add_tab("agent", 1);
  caller_refused = true;
  shell.clear_requests();
  const json bounds = {1, 2, 3, 4};
  for (auto [command, args] : std::vector<std::pair<std::string, json>>{
           {"browser_show", {{"scope", "agent"}, {"url", "https://x/"}, {"at", 1}, {"bounds", bounds}}},
           {"browser_place", {{"scope", "agent"}, {"bounds", bounds}}},
           {"browser_hide", {{"scope", "agent"}}},
           {"browser_close", {{"scope", "agent"}}},
           {"browser_tabs", {{"scope", "agent"}}},
           {"browser_tab_open", {{"scope", "agent"}, {"url", "https://x/"}}},
           {"browser_tab_select", {{"scope", "agent"}, {"tab", 1}}},
           {"browser_tab_close", {{"scope", "agent"}, {"tab", 1}}},
       }) {
    EXPECT_EQ(call(command, args).error(), "not allowed here") << command;
  }
  EXPECT_TRUE(shell.requests().empty());
  EXPECT_TRUE(pages.scopes.empty());
}

// --- scope commands ------------------------------------------------------------------------------

using ScopeCommands = BrowserPanel;

json show_args(const std::string& url, double at, json bounds = {10, 20, 300, 400}) {
  return {{"scope", "agent"}, {"url", url}, {"at", at}, {"bounds", std::move(bounds)}};
}

TEST_F(ScopeCommands, ShowOpensTheFirstTabAtTheNormalisedAddressAndAnswersOncePlacedAndAnnounced) {
  auto answer = call("browser_show", show_args("HTTPS://EXAMPLE.COM", 1));
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, "null");
  auto tab = shell.child(label("agent", 1));
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->url, "https://example.com/");
  EXPECT_TRUE(tab->visible);
  EXPECT_EQ(std::tie(tab->x, tab->y, tab->width, tab->height), std::make_tuple(10, 20, 300, 400));
  EXPECT_EQ(trace(), (std::vector<std::string>{"add-child 1", "position 1", "size 1",
                                               "show-child 1", "eval main", "eval main"}));
  EXPECT_EQ(events()[0].detail["tabs"]["front"], 1);
}

TEST_F(ScopeCommands, ShowNavigatesTheFrontTabOnlyForANewNonZeroStamp) {
  ASSERT_TRUE(call("browser_show", show_args("https://one.example/", 5)).ok);
  shell.set_child_url(label("agent", 1), "https://one.example/");

  shell.clear_requests();
  ASSERT_TRUE(call("browser_show", show_args("https://two.example/", 5, {0, 0, 50, 60})).ok);
  EXPECT_EQ(trace(), (std::vector<std::string>{"position 1", "size 1", "show-child 1"})) << "same stamp: re-placed only";
  EXPECT_EQ(record("agent")->bounds, (Bounds{0, 0, 50, 60}));

  shell.clear_requests();
  ASSERT_TRUE(call("browser_show", show_args("https://two.example/", 0)).ok);
  EXPECT_TRUE(shell.texts("navigate-child", label("agent", 1)).empty()) << "a zero stamp never navigates";
  EXPECT_TRUE(events().empty());

  shell.clear_requests();
  ASSERT_TRUE(call("browser_show", show_args("https://two.example/", 6)).ok);
  EXPECT_EQ(trace(), (std::vector<std::string>{"eval main", "eval main", "navigate-child 1", "position 1", "size 1",
                                               "show-child 1"}));
  EXPECT_EQ(events()[1].detail["url"], "https://one.example/") << "the page hears the old address first";
  EXPECT_EQ(shell.texts("navigate-child", label("agent", 1)), std::vector<std::string>{"https://two.example/"});
}

TEST_F(ScopeCommands, ShowRefusesOtherAddressesBeforeAnythingChanges) {
  note_media_scope_hidden(pages, "main", "media:old", false, now);
  now += 601s;
  auto ftp = call("browser_show", show_args("FTP://Example.com/x", 1));
  EXPECT_EQ(ftp.error(), "FTP://Example.com/x is no web address");
  EXPECT_EQ(call("browser_show", show_args("example.com", 1)).error(), "relative URL without a base");
  EXPECT_EQ(call("browser_show", show_args("http://exa mple.com/", 1)).error(), "invalid domain character");
  EXPECT_FALSE(record("agent")) << "no bounds stored";
  EXPECT_EQ(pages.hidden.size(), 1u) << "and no sweep ran";
}

TEST_F(ScopeCommands, ShowOnAMediaScopeKeepsTheBoundsAndRefuses) {
  auto answer = call("browser_show", {{"scope", "media:tube"}, {"url", "https://x.example/"}, {"at", 1}, {"bounds", {1, 2, 3, 4}}});
  EXPECT_EQ(answer.error(), "Media feeds play in the Mac app");
  EXPECT_EQ(record("media:tube")->bounds, (Bounds{1, 2, 3, 4}));
  EXPECT_TRUE(shell.child_webview_labels().empty());
}

TEST_F(ScopeCommands, PlaceStoresNothingForAnUnknownScopeSoALaterTabStaysHidden) {
  ASSERT_TRUE(call("browser_place", {{"scope", "agent"}, {"bounds", {1, 2, 3, 4}}}).ok);
  EXPECT_FALSE(record("agent"));
  ASSERT_TRUE(call("browser_tab_open", {{"scope", "agent"}, {"url", "https://x.example/"}}).ok);
  EXPECT_FALSE(shell.child(label("agent", 1))->visible);
  ASSERT_TRUE(call("browser_place", {{"scope", "agent"}, {"bounds", {1, 2, 3, 4}}}).ok);
  EXPECT_TRUE(shell.child(label("agent", 1))->visible);
}

TEST_F(ScopeCommands, HideClearsTheBoundsButKeepsTheFrontForTheNextPlace) {
  ASSERT_TRUE(call("browser_hide", {{"scope", "nobody"}}).ok);
  EXPECT_FALSE(record("nobody")) << "hiding creates no record";

  add_tab("agent", 1);
  add_tab("agent", 2);
  ASSERT_TRUE(call("browser_tab_select", {{"scope", "agent"}, {"tab", 1}}).ok);
  ASSERT_TRUE(call("browser_place", {{"scope", "agent"}, {"bounds", {1, 2, 3, 4}}}).ok);
  ASSERT_TRUE(call("browser_hide", {{"scope", "agent"}}).ok);
  EXPECT_FALSE(shell.child(label("agent", 1))->visible);
  EXPECT_FALSE(record("agent")->bounds);
  ASSERT_TRUE(call("browser_place", {{"scope", "agent"}, {"bounds", {5, 6, 7, 8}}}).ok);
  auto front = shell.child(label("agent", 1));
  EXPECT_TRUE(front->visible) << "the same front tab returns";
  EXPECT_EQ(std::tie(front->x, front->y), std::make_tuple(5, 6));
  EXPECT_FALSE(shell.child(label("agent", 2))->visible);
}

TEST_F(ScopeCommands, HideNotesAMediaScopeAsHiddenForTheSweep) {
  ASSERT_TRUE(call("browser_hide", {{"scope", "media:tube"}}).ok);
  ASSERT_TRUE(pages.hidden.contains(prefix("media:tube")));
  EXPECT_EQ(pages.hidden[prefix("media:tube")].since, now);
  ASSERT_TRUE(call("browser_hide", {{"scope", "plain"}}).ok);
  EXPECT_EQ(pages.hidden.size(), 1u);
}

TEST_F(ScopeCommands, CloseAnnouncesTwiceAndForgetsTheScope) {
  ASSERT_TRUE(call("browser_close", {{"scope", "agent"}}).ok);
  auto seen = events();
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& e : seen) EXPECT_EQ(e.detail["tabs"]["tabs"], json::array());

  shell.clear_requests();
  ASSERT_TRUE(call("browser_show", show_args("https://x.example/", 1)).ok);
  add_tab("agent", 2);
  note_media_scope_hidden(pages, "main", "agent", false, now);
  ASSERT_TRUE(call("browser_close", {{"scope", "agent"}}).ok);
  EXPECT_TRUE(shell.child_webview_labels().empty());
  EXPECT_FALSE(record("agent"));
  EXPECT_TRUE(pages.hidden.empty());
  EXPECT_TRUE(take_show_stamp(pages, label("agent", 1), 1)) << "the tab's stamp went with it";
}

TEST_F(ScopeCommands, CloseAllClosesOnlyThisWindowsTabsAndForgetsOnlyItsRecords) {
  shell.add_window("main-2", kAppPage);
  add_tab("agent", 1);
  add_tab("news", 4);
  add_tab("agent", 1, "https://x.example/", "main-2");  // "browser-main-2-…": begins like main's
  change_scope_record(pages, prefix("agent"), [](ScopeRecord& r) { r.front = 1; });
  change_scope_record(pages, prefix("agent", "main-2"), [](ScopeRecord& r) { r.front = 1; });
  note_media_scope_hidden(pages, "main", "media:a", false, now);
  note_media_scope_hidden(pages, "main-2", "media:a", false, now);

  ASSERT_TRUE(call("browser_close_all", json::object()).ok);
  EXPECT_EQ(shell.child_webview_labels(), std::vector<std::string>{label("agent", 1, "main-2")});
  EXPECT_FALSE(record("agent"));
  EXPECT_TRUE(read_scope_record(pages, prefix("agent", "main-2")));
  EXPECT_EQ(pages.hidden.size(), 1u);
  EXPECT_TRUE(pages.hidden.contains(prefix("media:a", "main-2")));
  EXPECT_TRUE(events().empty()) << "nothing is announced";
}

// --- tab commands ------------------------------------------------------------------------------

using TabCommands = BrowserPanel;

TEST_F(TabCommands, TabsAnswersTheListWhateverResumeSays) {
  EXPECT_EQ(call("browser_tabs", {{"scope", "agent"}}).json, R"({"tabs":[],"front":null,"paused":false,"driving":false})");
  add_tab("agent", 1, "https://one.example/");
  for (json resume : {json(true), json(false), json(nullptr)}) {
    EXPECT_EQ(call("browser_tabs", {{"scope", "agent"}, {"resume", resume}}).json,
              R"({"tabs":[{"tab":1,"url":"https://one.example/"}],"front":1,"paused":false,"driving":false})");
  }
  EXPECT_TRUE(events().empty());
}

TEST_F(TabCommands, SelectingAnUnknownTabAnnouncesOnceAndChangesNothing) {
  add_tab("agent", 1, "");  // no address yet: the list alone is announced
  EXPECT_EQ(call("browser_tab_select", {{"scope", "agent"}, {"tab", 7}}).error(), "There is no page 7");
  EXPECT_EQ(event_names(), std::vector<std::string>{"corvantel:browser-tabs"});
  EXPECT_FALSE(record("agent"));

  shell.clear_requests();
  ASSERT_TRUE(call("browser_tab_select", {{"scope", "agent"}, {"tab", 1}}).ok);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"corvantel:browser-tabs", "corvantel:browser-tabs"}))
      << "selecting the front still announces twice";
  EXPECT_EQ(record("agent")->front, 1u);
}

TEST_F(TabCommands, ClosingTheFrontMovesItToTheNextHigherElseTheLowerTab) {
  struct Case {
    std::uint32_t front;
    std::uint32_t closed;
    std::uint32_t front_after;
  };
  const Case cases[] = {{2, 2, 3}, {3, 3, 2}, {3, 1, 3}};
  for (const auto& c : cases) {
    for (const auto& l : shell.child_webview_labels()) shell.drop_child(l);
    pages.scopes.clear();
    for (std::uint32_t t : {1, 2, 3}) add_tab("agent", t);
    change_scope_record(pages, prefix("agent"), [&](ScopeRecord& r) { r.front = c.front; });
    ASSERT_TRUE(call("browser_tab_close", {{"scope", "agent"}, {"tab", c.closed}}).ok);
    EXPECT_FALSE(shell.child(label("agent", c.closed)));
    EXPECT_EQ(find_front_tab(services, "main", "agent")->tab, c.front_after)
        << "front " << c.front << ", closed " << c.closed;
  }
}

TEST_F(TabCommands, ClosingTheOnlyTabForgetsTheScopeSoNumberingStartsAgainHidden) {
  ASSERT_TRUE(call("browser_show", show_args("https://x.example/", 1)).ok);
  ASSERT_TRUE(call("browser_tab_close", {{"scope", "agent"}, {"tab", 1}}).ok);
  EXPECT_FALSE(record("agent"));
  ASSERT_TRUE(call("browser_tab_open", {{"scope", "agent"}, {"url", "https://y.example/"}}).ok);
  ASSERT_TRUE(shell.child(label("agent", 1)));
  EXPECT_FALSE(shell.child(label("agent", 1))->visible) << "no bounds until the next show or place";
  EXPECT_EQ(call("browser_tab_close", {{"scope", "agent"}, {"tab", 9}}).error(), "There is no page 9");
}

TEST_F(TabCommands, OpenAnnouncesFirstThenRefusesAtTheLimitOrForOtherAddresses) {
  for (std::uint32_t t = 1; t <= 12; ++t) add_tab("agent", t);
  EXPECT_EQ(call("browser_tab_open", {{"scope", "agent"}, {"url", "https://x.example/"}}).error(),
            "A session keeps at most 12 pages open: close one first");
  EXPECT_EQ(event_names(), (std::vector<std::string>{"corvantel:browser-tabs", "corvantel:browser-page"}));
  EXPECT_EQ(events()[0].detail["tabs"]["tabs"].size(), 12u) << "the unchanged list";

  shell.clear_requests();
  EXPECT_EQ(call("browser_tab_open", {{"scope", "other"}, {"url", "mailto:a@example.com"}}).error(),
            "mailto:a@example.com is no web address");
  EXPECT_EQ(event_names(), std::vector<std::string>{"corvantel:browser-tabs"});
}

TEST_F(TabCommands, ATabOpenedByTheTabCommandGetsNoStampSoTheNextShowNavigatesIt) {
  ASSERT_TRUE(call("browser_tab_open", {{"scope", "agent"}, {"url", "https://x.example/"}}).ok);
  ASSERT_TRUE(call("browser_show", show_args("https://y.example/", 3)).ok);
  EXPECT_EQ(shell.texts("navigate-child", label("agent", 1)), std::vector<std::string>{"https://y.example/"});
}

// --- media commands ------------------------------------------------------------------------------

using MediaCommands = BrowserPanel;

platform::Cookie cookie(std::string name, std::optional<std::string> domain) {
  return {std::move(name), "v", std::move(domain), "/", std::nullopt, true, false};
}

TEST_F(MediaCommands, ArgumentsAreReadInOrderBeforeTheCallerCheck) {
  caller_refused = true;
  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  const std::string accounts_error = "invalid args `accounts` for command `browser_media_accounts`: ";
  const json scopes = {"media:a"};
  const Case cases[] = {
      {"browser_media", {{"scope", "media:a"}},
       "invalid args `playing` for command `browser_media`: command browser_media missing required key playing"},
      {"browser_media", {{"scope", "media:a"}, {"playing", 1}},
       "invalid args `playing` for command `browser_media`: invalid type: integer `1`, expected a boolean"},
      {"browser_media", {{"scope", "media:a"}, {"playing", true}, {"focus", "yes"}},
       "invalid args `focus` for command `browser_media`: invalid type: string \"yes\", expected a boolean"},
      {"browser_media", {{"scope", "media:a"}, {"playing", true}, {"held", 0}},
       "invalid args `held` for command `browser_media`: invalid type: integer `0`, expected a boolean"},
      {"browser_media_key", {{"scope", "media:a"}},
       "invalid args `key` for command `browser_media_key`: command browser_media_key missing required key key"},
      {"browser_media_names", {{"scopes", "media:a"}},
       "invalid args `scopes` for command `browser_media_names`: invalid type: string \"media:a\", expected a sequence"},
      {"browser_media_names", {{"scopes", {"media:a", 2}}},
       "invalid args `scopes` for command `browser_media_names`: invalid type: integer `2`, expected a string"},
      {"browser_media_resumed", {{"scope", true}},
       "invalid args `scope` for command `browser_media_resumed`: invalid type: boolean `true`, expected a string"},
      {"browser_media_accounts", {{"scopes", scopes}, {"accounts", {{"x", 1}}}},
       accounts_error + "invalid type: map, expected a sequence"},
      {"browser_media_accounts", {{"scopes", scopes}, {"accounts", {"a.com"}}},
       accounts_error + "invalid type: string \"a.com\", expected struct Account"},
      {"browser_media_accounts", {{"scopes", scopes}, {"accounts", json::array({json::object()})}},
       accounts_error + "missing field `domain`"},
      {"browser_media_accounts", {{"scopes", scopes}, {"accounts", json::array({{{"domain", "a.com"}}})}},
       accounts_error + "missing field `cookies`"},
      {"browser_media_accounts", {{"scopes", scopes}, {"accounts", json::array({{{"domain", 3}, {"cookies", json::array()}}})}},
       accounts_error + "invalid type: integer `3`, expected a string"},
      {"browser_media_accounts", {{"scopes", scopes}, {"accounts", json::array({{{"domain", "a.com"}, {"cookies", "sid"}}})}},
       accounts_error + "invalid type: string \"sid\", expected a sequence"},
      {"browser_media_accounts", {{"scopes", scopes}, {"accounts", json::array({{{"domain", "a.com"}, {"cookies", {1}}}})}},
       accounts_error + "invalid type: integer `1`, expected a string"},
      {"browser_media_accounts", {{"scopes", scopes}, {"accounts", json::array({json::array({"a.com"})})}},
       accounts_error + "invalid length 1, expected struct Account with 2 elements"},
      {"browser_media_accounts", {{"scopes", scopes}, {"accounts", json::array({json::array({"a.com", {"sid"}, 3})})}},
       accounts_error + "invalid length 3, expected fewer elements in array"},
      {"browser_media_sign_out", {{"scopes", scopes}},
       "invalid args `domain` for command `browser_media_sign_out`: command browser_media_sign_out missing required key domain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.command, c.args).error(), c.error) << c.command << " " << c.args.dump();
  }
  // Well-formed calls from a page that may not call get the caller's refusal before any media test.
  for (auto [command, args] : std::vector<std::pair<std::string, json>>{
           {"browser_media", {{"scope", "news"}, {"playing", true}}},
           {"browser_media_key", {{"scope", "news"}, {"key", "K"}}},
           {"browser_media_names", {{"scopes", {"news"}}}},
           {"browser_media_resumed", {{"scope", "news"}}},
           {"browser_media_accounts", {{"scopes", {"news"}}, {"accounts", json::array({json::array({"a.com", {"sid"}})})}}},
           {"browser_media_sign_out", {{"scopes", {"news"}}, {"domain", "bad"}}},
       }) {
    EXPECT_EQ(call(command, args).error(), "not allowed here") << command;
  }
  EXPECT_TRUE(shell.requests().empty());
}

TEST_F(MediaCommands, AnswerWithoutTabsAndTestTheScopeBeforeAnythingElse) {
  struct Case {
    std::string command;
    json args;
    bool ok;
    std::string answer;  // the JSON value, or the error text
  };
  const Case cases[] = {
      {"browser_media", {{"scope", "media:"}, {"playing", true}}, true, "null"},
      {"browser_media", {{"scope", "news"}, {"playing", true}}, false, "news is no media feed"},
      {"browser_media", {{"scope", "Media:feed"}, {"playing", true}}, false, "Media:feed is no media feed"},
      {"browser_media", {{"scope", " media:feed"}, {"playing", true}}, false, " media:feed is no media feed"},
      {"browser_media_key", {{"scope", "media:a"}, {"key", "k"}}, true, "null"},
      {"browser_media_key", {{"scope", "media:a"}, {"key", "K"}}, false, "K is no key of the player's"},
      {"browser_media_key", {{"scope", "media:a"}, {"key", ""}}, false, " is no key of the player's"},
      {"browser_media_key", {{"scope", "media:a"}, {"key", "Space"}}, false, "Space is no key of the player's"},
      {"browser_media_key", {{"scope", "media:a"}, {"key", "ArrowLeft"}}, false, "ArrowLeft is no key of the player's"},
      {"browser_media_key", {{"scope", "media"}, {"key", "nope"}}, false, "media is no media feed"},
      {"browser_media_names", {{"scopes", {"media:a", "media:b"}}}, true, R"(["",""])"},
      {"browser_media_names", {{"scopes", {"media:a", "x", "y"}}}, false, "x is no media feed"},
      {"browser_media_names", {{"scopes", json::array()}}, true, "[]"},
      {"browser_media_resumed", {{"scope", "media:a"}}, true, "false"},
      {"browser_media_resumed", {{"scope", "medi"}}, false, "medi is no media feed"},
      {"browser_media_accounts", {{"scopes", {"media:a"}}, {"accounts", json::array({json::array({"bad", {"s"}})})}},
       true, "null"},
      {"browser_media_accounts", {{"scopes", {"media:a", "news"}}, {"accounts", json::array()}}, false,
       "news is no media feed"},
      {"browser_media_sign_out", {{"scopes", {"news"}}, {"domain", "bad"}}, false, "bad is no site's domain"},
      {"browser_media_sign_out", {{"scopes", {"news"}}, {"domain", "a.com"}}, false, "news is no media feed"},
      {"browser_media_sign_out", {{"scopes", {"media:a"}}, {"domain", "a.com"}}, true, "null"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.command, c.args);
    EXPECT_EQ(answer.ok, c.ok) << c.command << " " << c.args.dump();
    EXPECT_EQ(c.ok ? answer.json : answer.error(), c.answer) << c.command << " " << c.args.dump();
  }
  EXPECT_TRUE(shell.requests().empty()) << "no tab, no page asked";
}

TEST_F(MediaCommands, TheRailCallGoesToEveryTabInOrderWithSortedMembers) {
  add_tab("media:feed", 2);
  add_tab("media:feed", 1);
  add_tab("media:other", 1);
  shell.clear_requests();
  ASSERT_TRUE(call_text("browser_media", R"({"words":{"keep":"Weiter"},"held":true,"playing":false,"scope":"media:feed"})").ok);
  const auto sent = shell.trace({"eval-child"});
  EXPECT_EQ(sent, (std::vector<std::string>{"eval-child " + label("media:feed", 1), "eval-child " + label("media:feed", 2)}));
  const auto text = shell.texts("eval-child", label("media:feed", 1)).at(0);
  const std::string script(media_rail_script());
  ASSERT_TRUE(text.starts_with(script + ";corvantelMedia(")) << "the whole script, then the call";
  ASSERT_TRUE(text.ends_with(")"));
  const std::string call_json = text.substr(script.size() + 16, text.size() - script.size() - 17);
  EXPECT_EQ(call_json, rail_call_json({false, false, true, json{{"keep", "Weiter"}}}));
  EXPECT_TRUE(call_json.starts_with(R"({"focus":false,"held":true,"icons":{"chat":)")) << call_json.substr(0, 60);
  EXPECT_TRUE(call_json.ends_with(R"(},"playing":false,"words":{"keep":"Weiter"}})")) << call_json;
  EXPECT_EQ(json::parse(call_json)["icons"], media_icons());
  EXPECT_EQ(shell.texts("eval-child", label("media:feed", 2)).at(0), text) << "the same text to each tab";
}

TEST_F(MediaCommands, WordsThatAreNoObjectAreSentAsNull) {
  add_tab("media:feed", 1);
  const std::pair<json, json> cases[] = {
      {"hi", nullptr}, {5, nullptr}, {true, nullptr}, {json::array({"a"}), nullptr},
      {nullptr, nullptr}, {json::object(), json::object()}};
  for (const auto& [words, sent] : cases) {
    shell.clear_requests();
    ASSERT_TRUE(call("browser_media", {{"scope", "media:feed"}, {"playing", true}, {"words", words}}).ok);
    const auto text = shell.texts("eval-child", label("media:feed", 1)).at(0);
    const auto value = json::parse(text.substr(media_rail_script().size() + 16, text.size() - media_rail_script().size() - 17));
    EXPECT_EQ(value["words"], sent) << words.dump();
    EXPECT_EQ(value["focus"], false);
    EXPECT_EQ(value["held"], false);
  }
}

TEST_F(MediaCommands, ARefusedEvaluationStopsTheRailCallAndIsTheAnswer) {
  for (std::uint32_t t = 1; t <= 3; ++t) add_tab("media:feed", t);
  shell.fail_child_requests("eval-child", label("media:feed", 2), "the main loop has ended");
  shell.clear_requests();
  EXPECT_EQ(call("browser_media", {{"scope", "media:feed"}, {"playing", true}}).error(), "the main loop has ended");
  EXPECT_EQ(shell.trace({"eval-child"}), (std::vector<std::string>{"eval-child " + label("media:feed", 1),
                                                                   "eval-child " + label("media:feed", 2)}))
      << "tab 3 gets nothing";
}

TEST_F(MediaCommands, AKeyGoesToTheFrontTabOnly) {
  add_tab("media:feed", 1);
  add_tab("media:feed", 2);
  add_tab("media:feed", 3);
  change_scope_record(pages, prefix("media:feed"), [](ScopeRecord& r) { r.front = 2; });
  shell.clear_requests();
  ASSERT_TRUE(call("browser_media_key", {{"scope", "media:feed"}, {"key", "ArrowDown"}}).ok);
  ASSERT_TRUE(call("browser_media_key", {{"scope", "media:feed"}, {"key", " "}}).ok);
  EXPECT_EQ(shell.texts("eval-child", label("media:feed", 2)),
            (std::vector<std::string>{
                R"(window.__corvantelMediaInput?.({type:'keydown',key:"ArrowDown",preventDefault(){}}))",
                R"(window.__corvantelMediaInput?.({type:'keydown',key:" ",preventDefault(){}}))"}));
  EXPECT_EQ(shell.trace({"eval-child"}).size(), 2u);
  for (std::string key : {" ", "k", "l", "c", "m", "ArrowUp", "PageUp", "Escape", "PageDown", "ArrowDown"}) {
    EXPECT_TRUE(is_player_key(key)) << key;
  }
}

TEST_F(MediaCommands, IconsAreEightDrawingsWhosePathDataThePlayerCanCopy) {
  const auto& icons = media_icons();
  std::vector<std::string> keys;
  for (const auto& [key, svg] : icons.items()) {
    keys.push_back(key);
    const std::string text = svg.get<std::string>();
    EXPECT_TRUE(text.starts_with(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)")) << key;
    EXPECT_TRUE(text.ends_with("</svg>\n")) << key;
    EXPECT_NE(text.find(R"( d=")"), std::string::npos) << key << ": path data after white space";
    EXPECT_EQ(text.find("<script"), std::string::npos) << key;
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"chat", "close", "heart", "heartFill", "music", "pause", "play", "volume"}));
  EXPECT_TRUE(media_rail_script().ends_with("\n"));
}

TEST(MediaSiteDomains, AreCheckedAndMatchedByteForByte) {
  for (std::string good : {"example.com", "a-b.example.com", "Example.com", "x.y"}) {
    EXPECT_TRUE(check_site_domain(good)) << good;
  }
  for (std::string bad : {"", "localhost", ".example.com", "ex_ample.com", "exa mple.com", "bücher.de"}) {
    EXPECT_EQ(check_site_domain(bad).error(), bad + " is no site's domain");
  }
  const std::tuple<std::optional<std::string>, std::string, bool> cases[] = {
      {"example.com", "example.com", true},          {".example.com", "example.com", true},
      {"..example.com", "example.com", true},        {"www.example.com", "example.com", true},
      {"notexample.com", "example.com", false},      {"example.com.evil", "example.com", false},
      {"example.com", "Example.com", false},         {std::nullopt, "example.com", false},
      {"", "example.com", false},                    {"com", "example.com", false},
  };
  for (const auto& [cookie_domain, site, matches] : cases) {
    EXPECT_EQ(cookie_domain_matches(cookie_domain, site), matches) << cookie_domain.value_or("(none)") << " " << site;
  }
}

TEST_F(MediaCommands, AccountsAskTheFirstMediaPageForEachSitesCookies) {
  add_tab("media:b", 3);
  add_tab("media:b", 2);
  shell.set_cookies({cookie("sid", ".one.com"), cookie("sid", "www.two.com"), cookie("sid", "notthree.com"),
                     cookie("sid", "four.com.evil"), cookie("other", "five.com"), cookie("sid", "six.com")});
  shell.clear_requests();
  const json accounts = json::array({
      {{"domain", "one.com"}, {"cookies", {"sid"}}},
      json::array({"two.com", {"x", "sid"}}),
      {{"domain", "three.com"}, {"cookies", {"sid"}}},
      {{"domain", "four.com"}, {"cookies", {"sid"}}},
      {{"domain", "five.com"}, {"cookies", {"sid"}}},
      {{"domain", "six.com"}, {"cookies", json::array()}},
      {{"domain", "SIX.com"}, {"cookies", {"sid"}}},
      {{"domain", "six.com"}, {"cookies", {"sid"}}, {"ignored", 1}},
  });
  auto answer = call("browser_media_accounts", {{"scopes", {"media:a", "media:b"}}, {"accounts", accounts}});
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, "[true,true,false,false,false,false,false,true]");
  // one.com matched on the first address; the pages asked are the lowest tab of media:b.
  const auto asked = shell.texts("cookies-for", label("media:b", 2));
  EXPECT_EQ(asked.at(0), "https://www.one.com/");
  EXPECT_EQ(asked.at(1), "https://www.two.com/");
  EXPECT_EQ(asked.at(2), "https://www.three.com/");
  EXPECT_EQ(asked.at(3), "https://three.com/");
  EXPECT_TRUE(shell.texts("cookies-for", label("media:b", 3)).empty());

  EXPECT_EQ(call("browser_media_accounts", {{"scopes", {"media:b"}}, {"accounts", json::array()}}).json, "[]");
  EXPECT_EQ(call("browser_media_accounts",
                 {{"scopes", {"media:b"}},
                  {"accounts", json::array({json::array({"one.com", {"sid"}}), json::array({"one_two.com", {"sid"}})})}})
                .error(),
            "one_two.com is no site's domain")
      << "a later bad domain fails the whole command";
  shell.fail_child_requests("cookies-for", label("media:b", 2), "The cookie store did not answer");
  EXPECT_EQ(call("browser_media_accounts", {{"scopes", {"media:b"}}, {"accounts", json::array({json::array({"one.com", {"sid"}})})}})
                .error(),
            "The cookie store did not answer");
}

TEST_F(MediaCommands, SignOutDeletesTheSitesAndItsSubdomainsCookiesOnly) {
  add_tab("media:a", 1);
  const std::vector<platform::Cookie> store = {
      cookie("sid", "site.com"),   cookie("pref", ".site.com"),      cookie("x", "m.site.com"),
      cookie("sid", "othersite.com"), cookie("sid", "site.com.evil"), cookie("sid", std::nullopt)};
  shell.set_cookies(store);
  shell.clear_requests();
  ASSERT_TRUE(call("browser_media_sign_out", {{"scopes", {"media:a"}}, {"domain", "site.com"}}).ok);
  EXPECT_EQ(shell.texts("delete-cookie", label("media:a", 1)),
            (std::vector<std::string>{"sid@site.com", "pref@.site.com", "x@m.site.com"}));
  EXPECT_EQ(shell.cookies(), (std::vector<platform::Cookie>{store[3], store[4], store[5]}));

  shell.set_cookies(store);
  shell.fail_child_requests("delete-cookie", label("media:a", 1), "There is no webview");
  shell.clear_requests();
  EXPECT_EQ(call("browser_media_sign_out", {{"scopes", {"media:a"}}, {"domain", "site.com"}}).error(),
            "There is no webview");
  EXPECT_EQ(shell.texts("delete-cookie", label("media:a", 1)).size(), 1u) << "the first refusal stops";
}

}  // namespace
}  // namespace corvantel::browser
