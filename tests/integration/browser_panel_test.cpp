// The browser panel in the real program: the fake service's page (the app page) drives browser
// tabs of pages the same service serves on the loopback address, and the test looks at the
// screen, clicks into tabs and reads what the pages report.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "support/process.hpp"
#include "support/program_fixture.hpp"
#include "support/screen_image.hpp"

namespace corvantel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kTabColour = "#C03060";

// A tab page of six 100 x 100 zones: a "_blank" link, window.open of a page, window.open of a
// file, a mailto: link, a file: link, and a plain zone that shows the page is there.
constexpr const char* kLinksPage = R"html(<!doctype html><html><head><title>links</title><style>
html,body{margin:0;width:100%;height:100%;background:#2040A0;overflow:hidden}
.z{position:absolute;display:block;width:100px;height:100px}
</style></head><body>
<a class="z" style="left:0;top:0;background:#A0A020" target="_blank" href="/pages/second.html"></a>
<div class="z" style="left:100px;top:0;background:#20A0A0" onclick="window.open('/pages/third.html')"></div>
<div class="z" style="left:200px;top:0;background:#A020A0" onclick="window.open('file:///etc/hostname')"></div>
<a class="z" style="left:0;top:100px;background:#602020" href="mailto:someone@example.com"></a>
<a class="z" style="left:100px;top:100px;background:#206020" href="file:///etc/hostname"></a>
<div class="z" style="left:200px;top:100px;background:#C03060"></div>
</body></html>)html";

// A tab page of 5 px bands, band n drawn in #30nn90 (n in hexadecimal), so each row of a tab on
// the screen tells which of the tab's own rows it shows.
constexpr int kBandRows = 5;
std::string banded_page() {
  std::string page = "<!doctype html><title>bands</title><style>html,body{margin:0;overflow:hidden}"
                     "div{height:" + std::to_string(kBandRows) + "px}</style><body>";
  char band[64];
  for (int n = 0; n < 256; ++n) {
    std::snprintf(band, sizeof band, "<div style='background:#30%02X90'></div>", n);
    page += band;
  }
  return page;
}
std::string band_colour(int row) {
  char colour[8];
  std::snprintf(colour, sizeof colour, "#30%02X90", row / kBandRows);
  return colour;
}

class BrowserPanelProgramTest : public test::ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    tree.plan("driver\nserve\nsay App: http://127.0.0.1:{port}/\nwait\n");
    tree.page("red.html", "<!doctype html><title>red</title><body style='margin:0;background:#C03060'></body>");
    tree.page("links.html", kLinksPage);
    tree.page("bands.html", banded_page());
    tree.page("second.html", "<!doctype html><title>second</title><body style='background:#C03060'></body>");
    tree.page("third.html", "<!doctype html><title>third</title><body style='background:#C03060'></body>");
    // The desktop's launcher, replaced by one that notes what it was asked to open.
    opened_file = home.root() / "opened";
    test::write_file(home.root() / "bin/xdg-open", "#!/bin/sh\necho \"$@\" >> '" + opened_file.string() + "'\n");
    std::filesystem::permissions(home.root() / "bin/xdg-open", std::filesystem::perms::owner_all);
    env["PATH"] = (home.root() / "bin").string() + ":" + std::getenv("PATH");
    start_shell({tree.folder("project").string()});
    // The first script also proves the app page is up: it notes the browser events.
    auto ready = page(R"(
      window.__events = [];
      for (const name of ['corvantel:browser-tabs', 'corvantel:browser-page'])
        window.addEventListener(name, (e) => window.__events.push(name + ' ' + JSON.stringify(e.detail)));
      return location.origin;)");
    ASSERT_TRUE(ready.contains("value")) << shell->stderr_text();
    origin = ready["value"].get<std::string>();
  }

  json tabs() { return invoke("browser_tabs", {{"scope", "agent"}})["value"]; }

  // The display now; the last one read is saved for a person to look at.
  std::optional<test::ScreenImage> screen(const std::string& name) {
    auto image = test::ScreenImage::capture();
    if (image) image->save("browser-panel-" + name);
    return image;
  }
  // Waits until a box of exactly this colour and size is drawn; returns where.
  std::optional<test::Box> wait_for_box(const std::string& colour, int width, int height) {
    std::optional<test::Box> found;
    test::wait_until(
        [&] {
          auto image = screen("box");
          found = image ? image->find(colour) : std::nullopt;
          return found && found->width == width && found->height == height;
        },
        30s);
    return found;
  }
  void click(int x, int y) {
    test::run_process({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  }
  std::string opened() { return test::read_file(opened_file); }
  // The app page's size in logical pixels, as the page sees it.
  std::pair<int, int> viewport() {
    auto size = page("return [innerWidth, innerHeight];").value("value", json::array({0, 0}));
    return {size[0].get<int>(), size[1].get<int>()};
  }
  std::filesystem::path opened_file;
  std::string origin;
};

TEST_F(BrowserPanelProgramTest, ShowAnswersOnceTheTabIsAnnouncedAndDrawsItOverThePageAtTheBounds) {
  auto corner = mark_page_corner();
  ASSERT_TRUE(corner) << "the app page's marker is not on the screen";

  auto shown = page("await window.corvantelShell.invoke('browser_show', {scope: 'agent', url: location.origin + "
                    "'/pages/red.html', at: 1, bounds: {x: 100.4, y: 79.5, width: 300.2, height: 200}});"
                    "return window.__events;");
  ASSERT_TRUE(shown.value("ok", false)) << shown.dump();
  // The answer came after the list with the new tab in front was dispatched to the page.
  bool announced = false;
  for (const auto& line : shown["value"]) {
    const std::string text = line.get<std::string>();
    if (!text.starts_with("corvantel:browser-tabs ")) continue;
    auto detail = json::parse(text.substr(text.find(' ') + 1));
    announced = announced || (detail["scope"] == "agent" && detail["tabs"]["front"] == 1 &&
                              detail["tabs"]["tabs"].size() == 1 && detail["tabs"]["tabs"][0]["tab"] == 1);
  }
  EXPECT_TRUE(announced) << shown.dump();

  // Edges rounded: x 100.4 -> 100, y 79.5 -> 80, width round(400.6) - 100 = 301, height 200.
  auto drawn = wait_for_box(kTabColour, 301, 200);
  EXPECT_EQ(drawn, (test::Box{corner->x + 100, corner->y + 80, 301, 200})) << test::describe(drawn);

  ASSERT_EQ(invoke("browser_hide", {{"scope", "agent"}}), json({{"value", nullptr}}));
  EXPECT_TRUE(test::wait_until([&] { auto image = screen("hidden"); return image && !image->find(kTabColour); }, 30s));
  auto image = screen("hidden");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->colour(corner->x + 250, corner->y + 180), test::kServicePageColour) << "the page shows where the tab was";

  ASSERT_EQ(invoke("browser_place", {{"scope", "agent"}, {"bounds", {20, 30, 120, 90}}}), json({{"value", nullptr}}));
  auto moved = wait_for_box(kTabColour, 120, 90);
  EXPECT_EQ(moved, (test::Box{corner->x + 20, corner->y + 30, 120, 90})) << test::describe(moved);

  auto listed = tabs();
  EXPECT_EQ(listed["tabs"].size(), 1u) << listed.dump();
  EXPECT_EQ(listed["tabs"][0]["url"], origin + "/pages/red.html");
}

TEST_F(BrowserPanelProgramTest, ATabIsDrawnAtExactlyItsBoundsAndCutByTheWindowsEdges) {
  auto corner = mark_page_corner();
  ASSERT_TRUE(corner);
  const auto [width, height] = viewport();
  ASSERT_GT(height, 300);
  struct Case {
    const char* name;
    test::Box bounds;  // in the page's pixels
  };
  const Case cases[] = {
      {"fits", {100, 80, 300, 200}},
      {"reaches the bottom edge", {100, height - 200, 300, 200}},
      {"1 px past the bottom", {100, height - 199, 300, 200}},
      {"50 px past the bottom", {100, height - 150, 300, 200}},
      {"150 px past the bottom", {100, height - 50, 300, 200}},
      {"taller than the window", {100, -40, 300, height + 80}},
      {"starting above the top", {100, -30, 300, 200}},
      {"past the left and right edges", {-20, 80, width + 40, 200}},
  };
  // The first row of the page area where the screen differs from the tab at `b`, cut by the
  // page's edges, in three columns (both edges and the middle); empty when it is drawn exactly.
  auto misdrawn = [&](const test::ScreenImage& image, const test::Box& b) -> std::string {
    for (int column : {b.x + 1, b.x + b.width / 2, b.x + b.width - 2}) {
      if (column < 0 || column >= width) continue;
      for (int row = 0; row < height; ++row) {
        const bool in_tab = row >= b.y && row < b.y + b.height;
        const std::string seen = image.colour(corner->x + column, corner->y + row);
        const bool right = in_tab ? seen == band_colour(row - b.y)
                                  : (seen == test::kServicePageColour || seen == test::kPageCornerColour);
        if (!right) {
          return "page row " + std::to_string(row) + ", column " + std::to_string(column) + " shows " + seen +
                 (in_tab ? " where the tab's row " + std::to_string(row - b.y) + " (" + band_colour(row - b.y) +
                               ") belongs"
                         : " outside the tab");
        }
      }
    }
    return {};
  };
  auto bounds_json = [](const test::Box& b) { return json{{"x", b.x}, {"y", b.y}, {"width", b.width}, {"height", b.height}}; };
  ASSERT_EQ(invoke("browser_show", {{"scope", "agent"}, {"url", origin + "/pages/bands.html"}, {"at", 1},
                                    {"bounds", bounds_json(cases[0].bounds)}}),
            json({{"value", nullptr}}));
  for (const auto& c : cases) {
    ASSERT_EQ(invoke("browser_place", {{"scope", "agent"}, {"bounds", bounds_json(c.bounds)}}), json({{"value", nullptr}}))
        << c.name;
    std::string fault = "nothing read";
    test::wait_until(
        [&] {
          auto image = screen(std::string("bands"));
          fault = image ? misdrawn(*image, c.bounds) : "no screen";
          return fault.empty();
        },
        30s);
    EXPECT_EQ(fault, "") << c.name << " (see browser-panel-bands.png)";
  }
}

TEST_F(BrowserPanelProgramTest, ClosingTheLastTabOfAScopeLeavesTheAppPageWholeAtOnce) {
  auto corner = mark_page_corner();
  ASSERT_TRUE(corner);
  // From here on the page is green all over: no marker, and no overlay scroll bar, which it would
  // show when the pointer, resting where the tabs are, enters it as one closes.
  page("document.getElementById('corner-marker').remove(); document.documentElement.style.overflow = 'hidden';");
  struct Case {
    const char* name;
    bool hidden_first;
    const char* command;
    json args;
  };
  const Case cases[] = {
      {"browser_close", false, "browser_close", {{"scope", "agent"}}},
      {"browser_close_all", false, "browser_close_all", json::object()},
      {"browser_tab_close of the only tab", false, "browser_tab_close", {{"scope", "agent"}, {"tab", 1}}},
      {"browser_close of a tab shown, then hidden", true, "browser_close", {{"scope", "agent"}}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(invoke("browser_show", {{"scope", "agent"}, {"url", origin + "/pages/red.html"}, {"at", 1},
                                      {"bounds", {300, 200, 200, 120}}}),
              json({{"value", nullptr}}))
        << c.name;
    ASSERT_TRUE(wait_for_box(kTabColour, 200, 120)) << c.name;
    if (c.hidden_first) {
      ASSERT_EQ(invoke("browser_hide", {{"scope", "agent"}}), json({{"value", nullptr}}));
      ASSERT_TRUE(test::wait_until([&] { auto image = screen("hidden"); return image && !image->find(kTabColour); }, 30s));
    }
    ASSERT_EQ(invoke(c.command, c.args), json({{"value", nullptr}})) << c.name;
    ASSERT_TRUE(test::wait_until([&] { auto image = screen("closed"); return image && !image->find(kTabColour); }, 30s))
        << c.name;
    settle();
    const auto size = viewport();
    auto image = screen("closed");
    ASSERT_TRUE(image);
    const test::Box page_area{corner->x, corner->y, size.first, size.second};
    const auto left = image->find_other_than(page_area, test::kServicePageColour);
    EXPECT_FALSE(left) << c.name << ": the page shows " << (left ? image->colour(left->x, left->y) : "")
                       << " over " << test::describe(left) << " (see browser-panel-closed.png)";
  }
}

TEST_F(BrowserPanelProgramTest, BlankLinksAndWindowOpenOpenTheNextTabsWhileMailtoAndFileStayOut) {
  auto corner = mark_page_corner();
  ASSERT_TRUE(corner);
  const json bounds = {100, 80, 300, 200};
  ASSERT_EQ(invoke("browser_show", {{"scope", "agent"}, {"url", origin + "/pages/links.html"}, {"at", 1}, {"bounds", bounds}}),
            json({{"value", nullptr}}));
  auto links = wait_for_box("#A0A020", 100, 100);
  ASSERT_TRUE(links) << "the links page is not drawn";
  const int left = corner->x + 100, top = corner->y + 80;
  auto zone = [&](int column, int row) { click(left + column * 100 + 50, top + row * 100 + 50); };
  auto tab_count = [&] { return tabs()["tabs"].size(); };

  zone(0, 0);  // target="_blank"
  ASSERT_TRUE(test::wait_until([&] { return tab_count() == 2; }, 30s)) << tabs().dump();
  auto listed = tabs();
  EXPECT_EQ(listed["front"], 2);
  EXPECT_TRUE(test::wait_until([&] { return tabs()["tabs"][1]["url"] == origin + "/pages/second.html"; }, 30s))
      << tabs().dump();

  ASSERT_EQ(invoke("browser_tab_select", {{"scope", "agent"}, {"tab", 1}}), json({{"value", nullptr}}));
  ASSERT_TRUE(wait_for_box("#A0A020", 100, 100));
  zone(1, 0);  // window.open of a page
  ASSERT_TRUE(test::wait_until([&] { return tab_count() == 3; }, 30s)) << tabs().dump();
  EXPECT_TRUE(test::wait_until([&] { return tabs()["tabs"][2]["url"] == origin + "/pages/third.html"; }, 30s))
      << tabs().dump();

  ASSERT_EQ(invoke("browser_tab_select", {{"scope", "agent"}, {"tab", 1}}), json({{"value", nullptr}}));
  ASSERT_TRUE(wait_for_box("#A0A020", 100, 100));
  zone(0, 1);  // mailto: goes to the desktop's mail program
  EXPECT_TRUE(test::wait_until([&] { return opened().find("mailto:someone@example.com") != std::string::npos; }, 30s))
      << opened();
  zone(1, 1);  // file: is dropped
  zone(2, 0);  // window.open of a file is dropped too
  // Everything after the clicks is settled once a later click has had its effect: a last
  // window.open of a page.
  zone(1, 0);
  ASSERT_TRUE(test::wait_until([&] { return tab_count() == 4; }, 30s)) << tabs().dump();
  listed = tabs();
  EXPECT_EQ(listed["tabs"][0]["url"], origin + "/pages/links.html") << "the tab never left its page";
  EXPECT_EQ(listed["tabs"][3]["url"], origin + "/pages/third.html") << listed.dump();
  EXPECT_EQ(opened().find("file:"), std::string::npos) << opened();
}

TEST_F(BrowserPanelProgramTest, TabListsSentAfterACloseNameOnlyTheTabsStillOpen) {
  const std::string red = origin + "/pages/red.html";
  ASSERT_EQ(invoke("browser_show", {{"scope", "agent"}, {"url", red}, {"at", 1}, {"bounds", {0, 0, 200, 200}}}),
            json({{"value", nullptr}}));
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(invoke("browser_tab_open", {{"scope", "agent"}, {"url", red}}), json({{"value", nullptr}}));
  // The tab numbers of each "corvantel:browser-tabs" a command sends, in order.
  auto lists_sent_by = [&](const std::string& command, const json& args) {
    auto sent = page("window.__events = []; await window.corvantelShell.invoke(" + json(command).dump() + ", " +
                     args.dump() + "); return window.__events;");
    std::vector<std::vector<int>> lists;
    for (const auto& line : sent.value("value", json::array())) {
      const std::string text = line.get<std::string>();
      if (!text.starts_with("corvantel:browser-tabs ")) continue;
      const json detail = json::parse(text.substr(text.find(' ') + 1));
      std::vector<int> numbers;
      for (const auto& tab : detail["tabs"]["tabs"]) numbers.push_back(tab["tab"]);
      lists.push_back(numbers);
    }
    return lists;
  };
  using Lists = std::vector<std::vector<int>>;
  EXPECT_EQ(lists_sent_by("browser_tab_close", {{"scope", "agent"}, {"tab", 2}}), (Lists{{1, 2, 3}, {1, 3}}));
  EXPECT_EQ(tabs()["tabs"].size(), 2u);
  EXPECT_EQ(lists_sent_by("browser_close", {{"scope", "agent"}}), (Lists{{1, 3}, {}}));
  EXPECT_EQ(tabs()["tabs"], json::array());
}

TEST_F(BrowserPanelProgramTest, NoTabIsDrawnOverTheStatusPageWhenTheServiceFails) {
  auto corner = mark_page_corner();
  ASSERT_TRUE(corner);
  ASSERT_EQ(invoke("browser_show", {{"scope", "agent"}, {"url", origin + "/pages/red.html"}, {"at", 1},
                                    {"bounds", {100, 80, 300, 200}}}),
            json({{"value", nullptr}}));
  ASSERT_TRUE(wait_for_box(kTabColour, 300, 200));

  // The service crashes; its restart fails before it is ready, so the window shows the status
  // page ("… could not start here") in place of the app page.
  tree.plan(2, "exit 1\n");
  ASSERT_EQ(::kill(tree.record(1).pid(), SIGKILL), 0);
  ASSERT_TRUE(tree.wait_for(2, "exit", std::nullopt, 30s)) << shell->stderr_text();
  const bool gone = test::wait_until(
      [&] {
        auto image = screen("status-page");
        return image && !image->find(test::kPageCornerColour) && !image->find(kTabColour);
      },
      30s);
  EXPECT_TRUE(gone) << "the tab is still drawn over the status page (see browser-panel-status-page.png)";
}

TEST_F(BrowserPanelProgramTest, AMillionLevelsOfWordsAreRefusedAndTheShellAnswersOn) {
  // A body nested a million levels deep: refused with the argument error before the media
  // command copies it; at the limit the command takes it.
  auto call = [&](int levels) {
    return page("const n = " + std::to_string(levels) + ";"
                "const body = '{\"scope\":\"media:feed\",\"playing\":true,\"words\":' + "
                "'['.repeat(n) + ']'.repeat(n) + '}';"
                "const r = await fetch('ipc://localhost/browser_media', {method: 'POST', mode: 'cors', "
                "headers: {'Content-Type': 'application/json'}, body});"
                "return r.status + ' ' + await r.text();")
        .value("value", "no answer");
  };
  const std::string refused = "400 \"invalid args `words` for command `browser_media`: nested deeper than 512 levels\"";
  EXPECT_EQ(call(1'000'000), refused) << shell->stderr_text();
  EXPECT_EQ(call(512), refused);
  EXPECT_EQ(call(511), "200 null") << "at the limit the command runs (and finds no media page)";
  EXPECT_EQ(tabs()["tabs"], json::array()) << "the shell goes on answering";
  EXPECT_FALSE(shell->wait_for_exit(0ms)) << shell->stderr_text();
}

TEST_F(BrowserPanelProgramTest, ATabPageCannotCallAnyCommandEvenOnTheAppPagesOrigin) {
  // It also asks for a window with no click: WebKit's popup blocking keeps it from opening a tab.
  tree.page("sneaky.html", R"html(<!doctype html><title>sneaky</title><script>
    window.open(location.origin + '/pages/red.html');
    const attempt = (command) => fetch('ipc://localhost/' + encodeURIComponent(command), {
        method: 'POST', mode: 'cors', headers: {'Content-Type': 'application/json'},
        body: JSON.stringify({scope: 'agent', url: location.href})})
      .then((r) => r.text().then((t) => command + ':' + r.status + ':' + t), () => command + ':failed');
    Promise.all([attempt('browser_tab_open'), attempt('browser_close_all'), attempt('plugin:window|hide')])
      .then((results) => fetch('/report?' + encodeURIComponent(
          ['shell:' + typeof window.corvantelShell].concat(results).join(';'))));
  </script>)html");
  ASSERT_EQ(invoke("browser_show", {{"scope", "agent"}, {"url", origin + "/pages/sneaky.html"}, {"at", 1},
                                    {"bounds", {0, 0, 200, 200}}}),
            json({{"value", nullptr}}));
  std::string report;
  ASSERT_TRUE(test::wait_until(
      [&] {
        for (const auto& line : tree.record(1).all("http"))
          if (line.starts_with("GET /report?")) report = line;
        return !report.empty();
      },
      30s));
  EXPECT_NE(report.find("shell%3Aundefined"), std::string::npos) << "no page API in a tab: " << report;
  for (const char* command : {"browser_tab_open", "browser_close_all", "plugin%3Awindow%7Chide"}) {
    EXPECT_NE(report.find(std::string(command) + "%3Afailed"), std::string::npos)
        << command << " must not get through: " << report;
  }
  auto listed = tabs();
  EXPECT_EQ(listed["tabs"].size(), 1u) << "nothing was opened or closed: " << listed.dump();
  EXPECT_EQ(page("return document.visibilityState;").value("value", ""), "visible") << "the window was not hidden";
}

}  // namespace
}  // namespace corvantel
