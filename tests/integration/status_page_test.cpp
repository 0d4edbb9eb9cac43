// The status page in a real WebKit window, served by the shell's own scheme under its policy,
// calling through the real bridge, with the commands it calls answered by a scripted table. The
// DOM is read back as one JSON picture of what shows.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/main_thread.hpp"
#include "support/display.hpp"
#include "support/process.hpp"
#include "support/screen_image.hpp"
#include "support/status_page.hpp"

namespace corvantel::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// What the page shows, as a person would read it: only elements with a box count as shown.
constexpr const char* kView = R"JS((() => {
  const $ = (id) => document.getElementById(id);
  const shown = (el) => !!el && el.getClientRects().length > 0;
  const root = document.documentElement;
  return {
    view: shown($('welcome')) ? 'welcome' : shown($('status')) ? 'status' : 'none',
    phase: $('status').className,
    name: $('name').textContent,
    path: $('path').textContent,
    message: $('message').textContent,
    detail: $('detail').textContent,
    detailShown: shown($('detail')),
    buttons: shown($('actions')) ? [...$('actions').children].map((b) => b.textContent + (b.classList.contains('primary') ? ' (primary)' : '')) : [],
    lead: $('lead').textContent,
    open: $('open').textContent,
    recentTitle: $('recent-title').textContent,
    recentShown: shown($('recent')) && shown($('recent-title')),
    recent: [...$('recent').querySelectorAll('button')].map((b) => ({ name: b.children[1].textContent, path: b.children[2].textContent, title: b.title })),
    markup: $('recent').querySelectorAll('b, img, script').length + $('welcome').querySelectorAll('footer *:not(span)').length,
    hint: $('empty').textContent,
    hintShown: shown($('empty')),
    shortcut: $('shortcut').textContent,
    version: $('version').textContent,
    lang: root.lang,
    theme: root.getAttribute('data-theme'),
    overlay: root.classList.contains('overlay'),
    titlebarShown: shown(document.querySelector('.titlebar')),
    welcomeTop: getComputedStyle($('welcome')).paddingTop,
  };
})())JS";

// A `page_state` answer with the usual values; `changes` replaces keys.
json page_state(json changes = json::object()) {
  json state = {{"status", nullptr}, {"recent", json::array()}, {"home", "/home/ann"}, {"version", "0.9.209"},
                {"shortcut", ""},    {"overlay", false},          {"language", "en"},  {"theme", "system"}};
  state.update(changes);
  return state;
}

json host(const std::string& phase, const std::string& message, const std::string& folder = "/home/ann/work/site") {
  return {{"folder", folder}, {"name", "site"}, {"phase", phase}, {"message", message}, {"readyAt", nullptr},
          {"version", nullptr}};
}

json folder(const std::string& name, const std::string& path) { return {{"name", name}, {"path", path}}; }

// Every key of `expected` must equal the same key of `seen`.
void expect_shows(const json& seen, const json& expected, const std::string& what) {
  for (const auto& [key, value] : expected.items()) EXPECT_EQ(seen.value(key, json()), value) << what << ": " << key;
}

std::string without_suffix(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size() || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) return text;
  return text.substr(0, text.size() - suffix.size());
}

std::vector<std::string> commands_of(const json& calls, const std::string& command) {
  std::vector<std::string> args;
  for (const auto& call : calls)
    if (call["command"] == command) args.push_back(call["args"].dump());
  return args;
}

class StatusPageTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    platform::bind_main_thread();
    serve_status_page();
  }

  void TearDown() override {
    page.close();
    desktop(false, true);
  }

  // The desktop's colour-scheme preference and its animation switch, which WebKit reads from GTK.
  static void desktop(bool prefers_dark, bool animations) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", prefers_dark,
                 "gtk-enable-animations", animations, nullptr);
  }

  StatusPageWindow& open(const StatusPageOptions& options) {
    EXPECT_TRUE(page.load(options)) << "the page did not load";
    return page;
  }

  // Opens the page with one scripted `page_state` answer and waits until the page has used it.
  StatusPageWindow& open_with(json answer, std::optional<std::string> language = std::nullopt) {
    StatusPageOptions options;
    options.commands = {{"page_state", {Reply::value(std::move(answer))}}, {"show_log", {Reply::value(nullptr)}}};
    options.language = std::move(language);
    auto& p = open(options);
    EXPECT_TRUE(p.wait_for("document.getElementById('version').textContent !== ''")) << "no answer applied";
    return p;
  }

  json view() { return page.value(kView); }
  void click(const std::string& selector) {
    page.run("document.querySelector(" + json(selector).dump() + ").click()");
  }

  StatusPageWindow page{status_page_shell()};
};

TEST_F(StatusPageTest, ShowsTheStartingViewUnderThePolicyBeforeTheShellAnswers) {
  auto& p = open({.commands = {{"page_state", {Reply::pending()}}}});
  ASSERT_TRUE(p.wait_for("!document.getElementById('status').hidden"));

  expect_shows(view(), {{"view", "status"}, {"phase", "status starting"}, {"name", "Corvantel"}, {"path", ""},
                        {"message", "Starting Corvantel…"}, {"buttons", json::array()}, {"detailShown", false},
                        {"lang", "en"}},
               "before any answer");
  EXPECT_EQ(p.value("document.title"), "Corvantel");
  // The style ran under its nonce and the script under its hash, and nothing else was tried.
  EXPECT_EQ(p.value("getComputedStyle(document.body).fontSize"), "14px");
  EXPECT_EQ(p.violations(), json::array());
  EXPECT_NE(p.last_policy().find("'nonce-"), std::string::npos);
  EXPECT_EQ(commands_of(p.calls(), "page_state"), std::vector<std::string>{"{}"});
  EXPECT_NE(p.value("getComputedStyle(document.querySelector('.plates i')).animationName").get<std::string>().find("plate-one-in"),
            std::string::npos);
}

TEST_F(StatusPageTest, APolicyThatDoesNotNameTheScriptKeepsBothViewsHidden) {
  // The control for the test above: the policy is enforced, so a clean run there means something.
  auto& p = open({.commands = {{"page_state", {Reply::value(page_state())}}}, .admit_script = false});
  ASSERT_TRUE(pump_until([&] { return p.violations().dump().find("script-src") != std::string::npos; }, 10s))
      << p.violations().dump();
  EXPECT_EQ(view().value("view", ""), "none");
}

TEST_F(StatusPageTest, PageStateAnswersShapeTheWelcomeView) {
  struct Case {
    std::string name;
    json answer;
    std::optional<std::string> page_language;
    json expected;
  };
  const std::string lrm = "\u200e";
  const std::vector<Case> cases = {
      {"no recent folders",
       page_state(),
       {},
       {{"view", "welcome"}, {"recentShown", false}, {"hintShown", true}, {"version", "Version 0.9.209"},
        {"shortcut", ""}, {"open", "Open Folder…Ctrl+O"}, {"overlay", false}, {"titlebarShown", false},
        {"welcomeTop", "32px"}}},
      {"one recent folder",
       page_state({{"recent", {folder("site", "/home/ann/work/site")}}}),
       {},
       {{"recentShown", true},
        {"hintShown", false},
        {"recent", {{{"name", "site"}, {"path", lrm + "~/work/site" + lrm}, {"title", "/home/ann/work/site"}}}}}},
      {"home shortened to ~ only at a folder boundary",
       page_state({{"recent",
                    {folder("ann", "/home/ann"), folder("site", "/home/ann/work/site"), folder("annex", "/home/annex"),
                     folder("x", "/srv/x")}}}),
       {},
       {{"recent",
         {{{"name", "ann"}, {"path", lrm + "~" + lrm}, {"title", "/home/ann"}},
          {{"name", "site"}, {"path", lrm + "~/work/site" + lrm}, {"title", "/home/ann/work/site"}},
          {{"name", "annex"}, {"path", lrm + "/home/annex" + lrm}, {"title", "/home/annex"}},
          {{"name", "x"}, {"path", lrm + "/srv/x" + lrm}, {"title", "/srv/x"}}}}}},
      {"no home folder shortens nothing",
       page_state({{"home", nullptr}, {"recent", {folder("ann", "/home/ann"), folder("site", "/home/ann/work/site")}}}),
       {},
       {{"recent",
         {{{"name", "ann"}, {"path", lrm + "/home/ann" + lrm}, {"title", "/home/ann"}},
          {{"name", "site"}, {"path", lrm + "/home/ann/work/site" + lrm}, {"title", "/home/ann/work/site"}}}}}},
      {"registered shortcut",
       page_state({{"shortcut", "Ctrl+Shift+Space"}}),
       {},
       {{"shortcut", "Show or hide from anywhere: Ctrl+Shift+Space"}}},
      {"values from disk and host are text, filled once",
       page_state({{"recent", {folder("<b>x</b>", "/tmp/<img src=x>")}}, {"version", "v{version}"},
                   {"shortcut", "{shortcut}+K"}}),
       {},
       {{"recent", {{{"name", "<b>x</b>"}, {"path", lrm + "/tmp/<img src=x>" + lrm}, {"title", "/tmp/<img src=x>"}}}},
        {"markup", 0},
        {"version", "Version v{version}"},
        {"shortcut", "Show or hide from anywhere: {shortcut}+K"}}},
      {"overlay clears the title bar strip",
       page_state({{"overlay", true}}),
       {},
       {{"overlay", true}, {"titlebarShown", true}, {"welcomeTop", "52px"}}},
      {"language from the answer rewrites the static words",
       page_state({{"language", "ko"}}),
       "en",
       {{"lang", "ko"},
        {"lead", "폴더를 열어 에이전트와 함께 작업해 보세요. 폴더마다 윈도우가 따로 열려요."},
        {"open", "폴더 열기…Ctrl+O"},
        {"version", "버전 0.9.209"}}},
      {"language without a table shows English",
       page_state({{"language", "fr"}}),
       "es",
       {{"lang", "fr"},
        {"lead", "Open a folder to work in it with an agent. Each folder gets its own window."},
        {"version", "Version 0.9.209"}}},
      {"empty language keeps the window's language",
       page_state({{"language", ""}}),
       "ja",
       {{"lang", "ja"}, {"open", "フォルダを開く…Ctrl+O"}, {"version", "バージョン0.9.209"}}},
  };
  for (const auto& c : cases) {
    open_with(c.answer, c.page_language);
    expect_shows(view(), c.expected, c.name);
    EXPECT_EQ(page.violations(), json::array()) << c.name;
  }
}

TEST_F(StatusPageTest, ThemeFollowsTheAnswerAndOtherwiseTheDesktop) {
  struct Case {
    std::string theme;
    bool desktop_dark;
    json attribute;
    std::string background;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"light", true, "light", "rgb(255, 255, 255)", "rgb(10, 10, 10)"},
      {"dark", false, "dark", "rgb(10, 10, 10)", "rgb(237, 237, 237)"},
      {"system", true, nullptr, "rgb(10, 10, 10)", "rgb(237, 237, 237)"},
      {"system", false, nullptr, "rgb(255, 255, 255)", "rgb(10, 10, 10)"},
      {"sepia", true, nullptr, "rgb(10, 10, 10)", "rgb(237, 237, 237)"},
  };
  for (const auto& c : cases) {
    std::string name = c.theme + (c.desktop_dark ? " on a dark desktop" : " on a light desktop");
    desktop(c.desktop_dark, true);
    auto& p = open_with(page_state({{"theme", c.theme}}));
    EXPECT_EQ(view()["theme"], c.attribute) << name;
    EXPECT_EQ(p.value("getComputedStyle(document.body).backgroundColor"), c.background) << name;
    EXPECT_EQ(p.value("getComputedStyle(document.body).color"), c.text) << name;
    // The primary button is the accent: the text colour as background.
    EXPECT_EQ(p.value("getComputedStyle(document.getElementById('open')).backgroundColor"), c.text) << name;
  }
}

TEST_F(StatusPageTest, WelcomeClicksSendTheirCommandsWithTheFullPath) {
  auto& p = open_with(page_state({{"recent", {folder("site", "/home/ann/work/site"), folder("x", "/srv/x/")}}}));
  p.answer({{"open_recent", {Reply::value(nullptr)}}, {"choose_folder", {Reply::value(nullptr)}}});

  click("#recent li:first-child button");
  click("#recent li:nth-child(2) button");
  click("#open");
  auto calls = p.calls();
  EXPECT_EQ(commands_of(calls, "open_recent"),
            (std::vector<std::string>{R"({"path":"/home/ann/work/site"})", R"({"path":"/srv/x/"})"}));
  EXPECT_EQ(commands_of(calls, "choose_folder").size(), 1u) << "one click opens one picker";

  // A second answer must not add a second listener to the button.
  p.run("window.corvantelStatus({ phase: 'starting', name: 'a', folder: '', message: '' })");
  p.answer({{"page_state", {Reply::value(page_state())}}});
  click("#open");
  EXPECT_EQ(commands_of(p.calls(), "choose_folder").size(), 2u);
}

TEST_F(StatusPageTest, TheHookShowsEachPhaseWithItsButtons) {
  auto& p = open_with(page_state({{"status", host("starting", "Connecting to site…")}}));
  p.answer({{"restart_host", {Reply::value(nullptr)}}, {"choose_folder", {Reply::value(nullptr)}}});
  expect_shows(view(),
               {{"view", "status"}, {"phase", "status starting"}, {"name", "site"}, {"path", "~/work/site"},
                {"message", "Connecting to site…"}, {"buttons", json::array()}},
               "status in the answer");

  struct Step {
    std::string name;
    json status;
    json expected;
  };
  const std::vector<Step> steps = {
      {"failed",
       host("failed", "error: port 4123 in use\n  at listen"),
       {{"phase", "status failed"},
        {"message", "Corvantel could not start here."},
        {"detail", "error: port 4123 in use\n  at listen"},
        {"detailShown", false},
        {"buttons", {"Try Again (primary)", "Show Log", "Open Another Folder…"}}}},
      {"ready after a failure",
       host("ready", "Ready"),
       {{"phase", "status ready"}, {"message", "Ready"}, {"detail", ""}, {"detailShown", false}, {"buttons", json::array()}}},
      {"starting outside home",
       host("starting", "Starting Corvantel…", "/srv/x"),
       {{"phase", "status starting"}, {"path", "/srv/x"}, {"buttons", json::array()}}},
      {"failed with its own line",
       [] {
         auto s = host("failed", "boom");
         s["line"] = "Own line";
         return s;
       }(),
       {{"message", "Own line"}, {"detail", "boom"}}},
  };
  for (const auto& step : steps) {
    p.run("window.corvantelStatus(" + step.status.dump() + ")");
    expect_shows(view(), step.expected, step.name);
  }

  p.run("window.corvantelStatus(" + host("failed", "port in use").dump() + ")");
  click("#actions button:nth-child(2)");
  EXPECT_TRUE(view()["detailShown"]) << "Show Log reveals what the host said";
  click("#actions button:nth-child(1)");
  click("#actions button:nth-child(3)");
  auto calls = p.calls();
  EXPECT_EQ(commands_of(calls, "show_log").size(), 1u);
  EXPECT_EQ(commands_of(calls, "restart_host").size(), 1u);
  EXPECT_EQ(commands_of(calls, "choose_folder").size(), 1u);

  // Nothing to reveal, and a shell that refuses the log: the log is still asked for, the page stays.
  p.answer({{"show_log", {Reply::error("not allowed here")}}});
  p.run("window.corvantelStatus(" + host("failed", "").dump() + ")");
  click("#actions button:nth-child(2)");
  ASSERT_TRUE(p.wait_for_calls("show_log", 2));
  expect_shows(view(), {{"phase", "status failed"}, {"detailShown", false}, {"buttons", {"Try Again (primary)", "Show Log", "Open Another Folder…"}}},
               "empty message");
}

// Where the card's parts lie, in page pixels: each box, the lines its text takes, and whether
// every part of the card lies inside the window from side to side.
constexpr const char* kCardLayout = R"JS((() => {
  const $ = (id) => document.getElementById(id);
  const text = (el) => { const r = document.createRange(); r.selectNodeContents(el); return r; };
  const box = (r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height });
  const lines = (el) => new Set([...text(el).getClientRects()].map((q) => Math.round(q.bottom))).size;
  const parts = [...document.querySelectorAll('#status .card, #status .card *')].filter((el) => el.getClientRects().length > 0);
  return {
    window: { width: innerWidth, height: innerHeight },
    name: box($('name').getBoundingClientRect()), nameText: box(text($('name')).getBoundingClientRect()), nameLines: lines($('name')),
    path: box($('path').getBoundingClientRect()), pathText: box(text($('path')).getBoundingClientRect()), pathLines: lines($('path')),
    message: box($('message').getBoundingClientRect()),
    sideways: parts.filter((el) => { const r = el.getBoundingClientRect(); return r.left < 0 || r.right > innerWidth; }).map((el) => el.id || el.className),
  };
})())JS";

TEST_F(StatusPageTest, AStatusLineOfAnyLengthLeavesTheFolderReadableAndInsideTheWindow) {
  auto& p = open_with(page_state({{"theme", "light"}, {"status", host("starting", "Starting Corvantel…")}}));
  p.answer({{"show_log", {Reply::value(nullptr)}}});
  std::string words;
  while (words.size() < 64 * 1024) words += "listening on 127.0.0.1:4123 ";
  std::string lines;
  while (lines.size() < 64 * 1024) lines += std::string(79, 'y') + "\n";
  std::string wide;
  while (wide.size() < 64 * 1024) wide += "界";
  struct Case {
    std::string name;
    std::string phase;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"100,000 characters and no space", "starting", std::string(100'000, 'x')},
      {"64 KB of words", "starting", words},
      {"64 KB of short lines", "starting", lines},
      {"64 KB of wide characters", "starting", wide},
      {"100,000 characters and no space", "ready", std::string(100'000, 'x')},
      {"64 KB of words", "ready", words},
      {"100,000 characters and no space", "failed", std::string(100'000, 'x')},
  };
  GdkWindow* page_window = gtk_widget_get_window(GTK_WIDGET(status_page_shell().webview_widget(StatusPageWindow::kLabel)));
  ASSERT_NE(page_window, nullptr);
  int origin_x = 0;
  int origin_y = 0;
  gdk_window_get_origin(page_window, &origin_x, &origin_y);

  for (const auto& c : cases) {
    const std::string what = c.phase + ", " + c.name;
    p.run("window.corvantelStatus(" + host(c.phase, c.message).dump() + ")");
    if (c.phase == "failed") click("#actions button:nth-child(2)");  // the whole message, shown in the detail
    ASSERT_TRUE(p.wait_for("document.getAnimations().filter(a => a.animationName.endsWith('-in'))"
                           ".every(a => a.playState === 'finished')",
                           20s))
        << what;
    const json layout = p.value(kCardLayout);
    ASSERT_TRUE(layout.is_object()) << what;
    const double width = layout["window"]["width"];
    const double height = layout["window"]["height"];
    EXPECT_EQ(layout["sideways"], json::array()) << what << ": parts of the card reach past the window's sides";
    for (const char* part : {"name", "path"}) {
      const json& box = layout[part];
      const json& text = layout[std::string(part) + "Text"];
      EXPECT_EQ(layout[std::string(part) + "Lines"], 1) << what << ": the " << part << " runs over several lines";
      EXPECT_GE(box["width"].get<double>(), width / 3) << what << ": the " << part << "'s column is squeezed";
      EXPECT_GE(text["top"].get<double>(), 0) << what << ": the " << part << " is above the window";
      EXPECT_LE(text["bottom"].get<double>(), height) << what << ": the " << part << " is below the window";
      EXPECT_GE(text["left"].get<double>(), 0) << what;
      EXPECT_LE(text["right"].get<double>(), width) << what;
    }
    EXPECT_LE(layout["message"]["height"].get<double>(), height / 2) << what << ": the status line fills the window";

    // On screen: the name and the path are drawn where their text lies, each as one line. While
    // a host starts they sit on the plain page background below the plates; elsewhere the colour
    // at the corner of their box is their background. Each shot is saved for a person to look at.
    const auto area_of = [&](const json& text) {
      return Box{origin_x + static_cast<int>(text["left"].get<double>()) - 2,
                 origin_y + static_cast<int>(text["top"].get<double>()) - 2, static_cast<int>(text["width"].get<double>()) + 4,
                 static_cast<int>(text["height"].get<double>()) + 4};
    };
    const auto background = [&](const ScreenImage& image, const Box& area) {
      return c.phase == "starting" ? std::string("#FFFFFF") : image.colour(area.x, area.y);
    };
    const Box name_area = area_of(layout["nameText"]);
    const Box path_area = area_of(layout["pathText"]);
    p.run("window.__painted = false; requestAnimationFrame(() => requestAnimationFrame(() => { window.__painted = true; }))");
    ASSERT_TRUE(p.wait_for("window.__painted")) << what;
    std::optional<ScreenImage> image;
    std::optional<Box> name_ink;
    ASSERT_TRUE(pump_until(
        [&] {
          image = ScreenImage::capture();
          name_ink = image ? image->find_other_than(name_area, background(*image, name_area)) : std::nullopt;
          return name_ink && name_ink->width >= name_area.width / 2;
        },
        10s))
        << what << ": no name drawn in " << describe(name_area) << ", ink " << describe(name_ink);
    image->save("status-page-long-line-" + c.phase + "-" + std::to_string(&c - cases.data()));
    EXPECT_LE(name_ink->height, 24) << what << ": the name is drawn over several lines";
    const auto path_ink = image->find_other_than(path_area, background(*image, path_area));
    EXPECT_TRUE(path_ink && path_ink->width >= path_area.width / 2) << what << ": path ink " << describe(path_ink);
  }
}

TEST_F(StatusPageTest, PageStateErrorsOtherThanTheRefusalFailAtOnce) {
  struct Case {
    std::string name;
    StatusPageOptions options;
    std::string detail;  // empty: any text
    size_t asks;
  };
  std::vector<Case> cases;
  cases.push_back({"other case", {.commands = {{"page_state", {Reply::error("Not allowed here")}}}}, "Not allowed here", 1});
  cases.push_back(
      {"extra words", {.commands = {{"page_state", {Reply::error("not allowed here now")}}}}, "not allowed here now", 1});
  cases.push_back({"other error", {.commands = {{"page_state", {Reply::error("disk on fire")}}}}, "disk on fire", 1});
  cases.push_back({"bridge throws", {.commands = {{"page_state", {Reply::throws("gone")}}}}, "Error: gone", 1});
  cases.push_back({"no bridge", {.bridge = false}, "", 0});
  for (auto& c : cases) {
    auto& p = open(c.options);
    ASSERT_TRUE(p.wait_for("document.getElementById('status').className === 'status failed'")) << c.name;
    auto v = view();
    expect_shows(v,
                 {{"name", "Corvantel"}, {"path", ""}, {"message", "Corvantel could not get ready."},
                  {"detailShown", false}, {"buttons", {"Try Again (primary)", "Show Log"}}},
                 c.name);
    if (!c.detail.empty()) {
      EXPECT_EQ(v["detail"], c.detail) << c.name;
    }
    EXPECT_NE(v["detail"], "") << c.name;
    if (c.asks > 0) {
      EXPECT_EQ(commands_of(p.calls(), "page_state").size(), c.asks) << c.name;
    }
  }
}

TEST_F(StatusPageTest, TryAgainAfterAPageFailureStartsOverAndShowLogRevealsTheError) {
  auto& p = open({.commands = {{"page_state", {Reply::error("disk on fire")}}, {"show_log", {Reply::value(nullptr)}}}});
  ASSERT_TRUE(p.wait_for("document.getElementById('status').className === 'status failed'"));
  p.answer({{"page_state", {Reply::pending()}}});
  click("#actions button:nth-child(2)");
  expect_shows(view(), {{"detailShown", true}, {"detail", "disk on fire"}}, "Show Log");
  EXPECT_EQ(commands_of(p.calls(), "show_log").size(), 1u);

  click("#actions button:nth-child(1)");
  expect_shows(view(),
               {{"view", "status"}, {"phase", "status starting"}, {"message", "Starting Corvantel…"},
                {"buttons", json::array()}, {"detailShown", false}},
               "after Try Again");
  EXPECT_EQ(commands_of(p.calls(), "page_state").size(), 2u);
}

TEST_F(StatusPageTest, ARefusalIsAskedAgainAndItsAnswerStillWinsOverAPushedStatus) {
  auto& p = open({.commands = {{"page_state", {Reply::error("not allowed here", 3), Reply::value(page_state())}}}});
  // The shell may push a status between the retries; the pending ask goes on regardless.
  p.run("window.corvantelStatus(" + host("ready", "Ready").dump() + ")");
  EXPECT_EQ(view()["phase"], "status ready");
  ASSERT_TRUE(p.wait_for("!document.getElementById('welcome').hidden", 5s));
  auto asks = p.calls();
  ASSERT_EQ(commands_of(asks, "page_state").size(), 4u);
  for (size_t i = 1; i < asks.size(); ++i)
    EXPECT_GE(asks[i]["at"].get<double>() - asks[i - 1]["at"].get<double>(), 240.0) << "ask " << i;
}

TEST_F(StatusPageTest, ReducedMotionStillsThePlatesInTheirRestingPlaces) {
  const std::string plates = "[...document.querySelectorAll('.plates i')].map((i) => getComputedStyle(i)";
  desktop(false, false);
  auto& p = open({.commands = {{"page_state", {Reply::pending()}}}, .width = 1000, .height = 700});
  ASSERT_TRUE(p.wait_for("!document.getElementById('status').hidden"));
  EXPECT_EQ(p.value(plates + ".animationName)"), json({"none", "none", "none"}));
  // 40 % of the smaller side (700 px) is 280 px, offset along the diagonal by 10 % (70 px).
  EXPECT_EQ(p.value(plates + ".transform)"),
            json({"matrix(1, 0, 0, 1, -70, 70)", "matrix(1, 0, 0, 1, 0, 0)", "matrix(1, 0, 0, 1, 70, -70)"}));
  EXPECT_EQ(p.value(plates + ".width)"), json({"280px", "280px", "280px"}));

  // A failure turns the plates into the small stack above the card.
  p.run("window.corvantelStatus(" + host("failed", "x").dump() + ")");
  EXPECT_EQ(p.value(plates + ".width)"), json({"56px", "56px", "56px"}));
  EXPECT_EQ(p.value("getComputedStyle(document.querySelector('.plates')).height"), "96px");
}

TEST_F(StatusPageTest, WordTablesFollowTheRootLanguage) {
  struct Row {
    std::string language;
    std::vector<std::string> words;  // the twelve texts, in table order, placeholders filled
  };
  // Version "1.2.3", shortcut "Ctrl+Alt+K".
  const std::vector<Row> rows = {
      {"en",
       {"Open a folder to work in it with an agent. Each folder gets its own window.", "Open Folder…", "Recent",
        "Folders you open show up here. You can also drop a folder on the Corvantel icon.", "Starting Corvantel…",
        "Version 1.2.3", "Show or hide from anywhere: Ctrl+Alt+K", "Try Again", "Show Log", "Open Another Folder…",
        "Corvantel could not start here.", "Corvantel could not get ready."}},
      {"ko",
       {"폴더를 열어 에이전트와 함께 작업해 보세요. 폴더마다 윈도우가 따로 열려요.", "폴더 열기…", "최근",
        "연 폴더가 여기에 나와요. Corvantel 아이콘에 폴더를 끌어다 놓아도 돼요.", "Corvantel을 시작하는 중…",
        "버전 1.2.3", "어디서나 보이기·숨기기: Ctrl+Alt+K", "다시 시도", "로그 보기", "다른 폴더 열기…",
        "여기서 Corvantel을 시작하지 못했어요.", "Corvantel을 준비하지 못했어요."}},
      {"ja",
       {"フォルダを開いて、エージェントと一緒に作業しましょう。フォルダごとにウインドウが開きます。", "フォルダを開く…",
        "最近", "開いたフォルダがここに表示されます。Corvantelのアイコンにフォルダをドロップすることもできます。",
        "Corvantelを起動中…", "バージョン1.2.3", "どこからでも表示・非表示：Ctrl+Alt+K", "再試行", "ログを表示",
        "別のフォルダを開く…", "ここではCorvantelを起動できませんでした。", "Corvantelの準備ができませんでした。"}},
      {"zh",
       {"打开一个文件夹，和智能体一起在里面工作。每个文件夹都有自己的窗口。", "打开文件夹…", "最近",
        "你打开的文件夹会显示在这里。也可以把文件夹拖到 Corvantel 图标上。", "正在启动 Corvantel…", "版本 1.2.3",
        "随时显示或隐藏：Ctrl+Alt+K", "重试", "显示日志", "打开其他文件夹…", "Corvantel 无法在这里启动。",
        "Corvantel 未能准备就绪。"}},
      {"es",
       {"Abre una carpeta para trabajar en ella con un agente. Cada carpeta tiene su propia ventana.",
        "Abrir carpeta…", "Recientes",
        "Las carpetas que abras aparecen aquí. También puedes soltar una carpeta sobre el icono de Corvantel.",
        "Iniciando Corvantel…", "Versión 1.2.3", "Mostrar u ocultar desde cualquier lugar: Ctrl+Alt+K", "Reintentar",
        "Mostrar registro", "Abrir otra carpeta…", "Corvantel no pudo iniciarse aquí.", "Corvantel no pudo prepararse."}},
  };
  for (const auto& row : rows) {
    // The window's language is set before the script runs, so the starting message is already in
    // it; a shell that never answers leaves that message on screen.
    StatusPageOptions silent;
    silent.commands = {{"page_state", {Reply::pending()}}};
    silent.language = row.language;
    open(silent);
    ASSERT_TRUE(page.wait_for("!document.getElementById('status').hidden")) << row.language;
    std::string starting = view()["message"];

    open_with(page_state({{"language", row.language}, {"version", "1.2.3"}, {"shortcut", "Ctrl+Alt+K"}}), row.language);
    page.run("window.corvantelStatus(" + host("failed", "x").dump() + ")");
    auto shown = view();
    ASSERT_EQ(shown["buttons"].size(), 3u) << row.language;

    StatusPageOptions failing;
    failing.commands = {{"page_state", {Reply::error("boom")}}};
    failing.language = row.language;
    open(failing);
    ASSERT_TRUE(page.wait_for("document.getElementById('status').className === 'status failed'")) << row.language;
    std::string not_ready = view()["message"];

    const std::vector<std::string> seen = {shown["lead"],
                                           without_suffix(shown["open"], "Ctrl+O"),
                                           shown["recentTitle"],
                                           shown["hint"],
                                           starting,
                                           shown["version"],
                                           shown["shortcut"],
                                           without_suffix(shown["buttons"][0], " (primary)"),
                                           shown["buttons"][1],
                                           shown["buttons"][2],
                                           shown["message"],
                                           not_ready};
    for (size_t i = 0; i < row.words.size(); ++i) EXPECT_EQ(seen[i], row.words[i]) << row.language << " text " << i + 1;
  }
}

TEST_F(StatusPageTest, ScreenshotsOfEachViewInBothThemes) {
  struct Shot {
    std::string name;
    StatusPageOptions options;
    std::string ready;  // condition before the shot
    std::string after;  // statements run before the shot
    bool plates_at_centre = false;
  };
  const json recent = {folder("site", "/home/ann/work/site"), folder("corvantel-desktop", "/home/ann/src/corvantel-desktop"),
                       folder("notes", "/srv/shared/team/notes"),
                       folder("a-folder-with-a-rather-long-name",
                              "/home/ann/projects/clients/northwind/archive/2024/a-folder-with-a-rather-long-name"),
                       // Too long for the row: the start of the path gives way, its end stays.
                       folder("deep", "/mnt/backup/volumes/2024-11-30/home/ann/projects/clients/northwind/archive/"
                                      "quarterly-reports/finance/drafts/old/unsorted/incoming/scans/from-the-office-printer/"
                                      "second-floor/batch-0042/deep")};
  for (std::string theme : {"light", "dark"}) {
    const std::vector<Shot> shots = {
        {"status-page-welcome-" + theme,
         {.commands = {{"page_state",
                        {Reply::value(page_state({{"theme", theme}, {"recent", recent}, {"shortcut", "Ctrl+Alt+Space"}}))}}}},
         "!document.getElementById('welcome').hidden",
         ""},
        {"status-page-welcome-empty-" + theme,
         {.commands = {{"page_state", {Reply::value(page_state({{"theme", theme}}))}}}},
         "!document.getElementById('welcome').hidden",
         ""},
        {"status-page-starting-" + theme,
         {.commands = {{"page_state", {Reply::value(page_state({{"theme", theme}, {"status", host("starting", "Starting Corvantel…")}}))}}}},
         "document.getElementById('name').textContent === 'site'",
         "",
         true},
        {"status-page-ready-" + theme,
         {.commands = {{"page_state", {Reply::value(page_state({{"theme", theme}, {"status", host("ready", "Ready")}}))}}}},
         "document.getElementById('status').className === 'status ready'",
         "",
         true},
        {"status-page-failed-" + theme,
         {.commands = {{"page_state",
                        {Reply::value(page_state(
                            {{"theme", theme},
                             {"status", host("failed", "Error: listen EADDRINUSE: address already in use 127.0.0.1:4123\n"
                                                       "    at Server.setupListenHandle (node:net:1817:16)")}}))}},
                       {"show_log", {Reply::value(nullptr)}}}},
         "document.getElementById('status').className === 'status failed'",
         "document.querySelector('#actions button:nth-child(2)').click()"},
    };
    for (const auto& shot : shots) {
      auto& p = open(shot.options);
      ASSERT_TRUE(p.wait_for(shot.ready)) << shot.name;
      if (!shot.after.empty()) p.run(shot.after);
      // Let the plates finish flying in, then wait until the page's frame has reached the screen:
      // until then the window shows its own toolkit background.
      ASSERT_TRUE(p.wait_for("document.getAnimations().filter(a => a.animationName.endsWith('-in'))"
                             ".every(a => a.playState === 'finished')",
                             20s))
          << shot.name;
      p.run("window.__painted = false; requestAnimationFrame(() => requestAnimationFrame(() => { window.__painted = true; }))");
      ASSERT_TRUE(p.wait_for("window.__painted")) << shot.name;
      const std::string background = theme == "light" ? "#FFFFFF" : "#0A0A0A";
      std::filesystem::path png;
      std::string corner;
      auto started = std::chrono::steady_clock::now();
      while (std::chrono::steady_clock::now() - started < 20s) {
        pump_until([] { return false; }, 200ms);
        png = screenshot(shot.name);
        ASSERT_FALSE(png.empty()) << shot.name;
        // A corner of the window, inside it, is page background in every view.
        corner = pixel_colour(png, 100, 60);
        if (corner == background) break;
      }
      EXPECT_EQ(corner, background) << shot.name;
      // Where all three plates overlap, the background shows inverted; plain background there
      // means the blending was lost.
      if (shot.plates_at_centre) {
        EXPECT_EQ(pixel_colour(png, 640, 400), theme == "light" ? "#000000" : "#F5F5F5") << shot.name;
      }
    }
  }
}

// Retries at their real pace: 41 asks take about ten seconds.
class StatusPageSlowTest : public StatusPageTest {};

TEST_F(StatusPageSlowTest, FortyRefusalsThenAnAnswerShowTheAnswer) {
  auto& p = open({.commands = {{"page_state", {Reply::error("not allowed here", 40), Reply::value(page_state())}}}});
  ASSERT_TRUE(p.wait_for("!document.getElementById('welcome').hidden", 120s));
  EXPECT_EQ(commands_of(p.calls(), "page_state").size(), 41u);
}

TEST_F(StatusPageSlowTest, FortyOneRefusalsFailAndTryAgainCountsAfresh) {
  auto& p = open({.commands = {{"page_state", {Reply::error("not allowed here", 41), Reply::pending()}}}});
  ASSERT_TRUE(p.wait_for("document.getElementById('status').className === 'status failed'", 120s));
  expect_shows(view(),
               {{"message", "Corvantel could not get ready."}, {"detail", "not allowed here"},
                {"buttons", {"Try Again (primary)", "Show Log"}}},
               "after 41 refusals");
  pump_until([] { return false; }, 600ms);
  EXPECT_EQ(commands_of(p.calls(), "page_state").size(), 41u) << "no ask after the last refusal";

  // A fresh count: forty more refusals are still waited out.
  p.answer({{"page_state", {Reply::error("not allowed here", 40), Reply::value(page_state())}}});
  click("#actions button:nth-child(1)");
  EXPECT_EQ(view()["phase"], "status starting");
  ASSERT_TRUE(p.wait_for("!document.getElementById('welcome').hidden", 120s));
  EXPECT_EQ(commands_of(p.calls(), "page_state").size(), 82u);
}

}  // namespace
}  // namespace corvantel::test
