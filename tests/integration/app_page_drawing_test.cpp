// The app page as the real program draws it, read by its pixels: CSS that needs a composited
// page draws right, and whatever uncovers part of the page (a menu of the menu bar that closes,
// another window that goes, a tab that moves or shrinks) leaves it as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "support/display.hpp"
#include "support/process.hpp"
#include "support/program_fixture.hpp"
#include "support/screen_image.hpp"

namespace corvantel::app_page_drawing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kTabColour = "#C03060";
constexpr const char* kCoverColour = "#8040C0";
constexpr unsigned long kCoverRgb = 0x8040C0;

// Each box of the effects page, in the page's pixels, with the colour it is drawn in.
constexpr test::Box kTurnedAway{40, 40, 100, 100};      // its face turned away, back face hidden
constexpr test::Box kTurnedAwayShown{160, 40, 100, 100};  // the same with its back face shown
constexpr test::Box kBehindFilter{280, 40, 100, 100};     // a blue box under an inverting filter
constexpr test::Box kInPerspective{420, 40, 160, 120};    // turned 55° about its upright axis
constexpr const char* kTurnedAwayColour = "#C03060";
constexpr const char* kTurnedAwayShownColour = "#D04070";
constexpr const char* kBehindFilterColour = "#2040A0";
constexpr const char* kInvertedColour = "#DFBF5F";
constexpr const char* kInPerspectiveColour = "#30A0C0";

std::string box_style(const test::Box& b) {
  return "position:fixed;left:" + std::to_string(b.x) + "px;top:" + std::to_string(b.y) +
         "px;width:" + std::to_string(b.width) + "px;height:" + std::to_string(b.height) + "px;";
}

// How far apart two colours are, in the largest difference of one channel.
int colour_distance(const std::string& a, const std::string& b) {
  if (a.size() != 7 || b.size() != 7) return 255;
  int largest = 0;
  for (int channel = 1; channel < 7; channel += 2) {
    const int x = std::stoi(a.substr(channel, 2), nullptr, 16);
    const int y = std::stoi(b.substr(channel, 2), nullptr, 16);
    largest = std::max(largest, std::abs(x - y));
  }
  return largest;
}

class AppPageDrawingTest : public test::ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    tree.plan("driver\nserve\nsay App: http://127.0.0.1:{port}/\nwait\n");
    tree.page("red.html", "<!doctype html><title>red</title><body style='margin:0;background:#C03060'></body>");
    start_shell({tree.folder("project").string()});
    // 4 px bands each of its own colour, so a part of the page drawn from the wrong rows shows.
    auto ready = page(R"(
      const bands = document.createElement('div');
      bands.style.cssText = 'position:fixed;left:0;top:0;right:0';
      for (let n = 0; n < 256; ++n) {
        const band = document.createElement('div');
        band.style.cssText = `height:4px;background:rgb(40,${n},${255 - n})`;
        bands.appendChild(band);
      }
      document.body.appendChild(bands);
      document.documentElement.style.overflow = 'hidden';
      return [innerWidth, innerHeight, location.origin];)");
    ASSERT_TRUE(ready.contains("value")) << shell->stderr_text();
    page_size = {ready["value"][0].get<int>(), ready["value"][1].get<int>()};
    origin = ready["value"][2].get<std::string>();
    const auto marked = mark_page_corner();
    ASSERT_TRUE(marked) << "the app page's marker is not on the screen";
    corner = {marked->x, marked->y};
    // The pointer rests off the page and off the menu bar's items.
    test::run_process({"xdotool", "mousemove", std::to_string(corner.first + page_size.first - 2),
                       std::to_string(corner.second - 8)});
  }

  std::optional<test::ScreenImage> screen(const std::string& name) {
    auto image = test::ScreenImage::capture();
    if (image) image->save("app-page-" + name);
    return image;
  }
  test::Box page_area() const { return {corner.first, corner.second, page_size.first, page_size.second}; }
  test::Box on_screen(const test::Box& in_page) const {
    return {corner.first + in_page.x, corner.second + in_page.y, in_page.width, in_page.height};
  }
  // The page area as it is once it has settled.
  std::optional<test::ScreenImage> settled_page(const std::string& name) {
    settle();
    return screen(name);
  }
  // Empty when the page area, but for `except`, shows what `before` showed; otherwise where not.
  std::string changes(const test::ScreenImage& before, const test::ScreenImage& after, const test::Box& except = {}) const {
    auto changed = after.find_changed_since(before, page_area(), except);
    if (!changed) return {};
    return "the page differs over " + test::describe(changed) + ", showing " + after.colour(changed->x, changed->y) +
           " where " + before.colour(changed->x, changed->y) + " was";
  }

  std::pair<int, int> corner;
  std::pair<int, int> page_size;
  std::string origin;
};

TEST_F(AppPageDrawingTest, BackFacesPerspectiveAndBackdropFiltersAreDrawnAsInABrowser) {
  auto added = page(
      "document.body.replaceChildren();"
      "const add = (style) => { const d = document.createElement('div'); d.style.cssText = style;"
      "  document.body.appendChild(d); };"
      "add('" + box_style(kTurnedAway) + "background:" + kTurnedAwayColour +
      ";transform:rotateY(180deg);backface-visibility:hidden');"
      "add('" + box_style(kTurnedAwayShown) + "background:" + kTurnedAwayShownColour + ";transform:rotateY(180deg)');"
      "add('" + box_style(kBehindFilter) + "background:" + kBehindFilterColour + "');"
      "add('" + box_style(kBehindFilter) + "backdrop-filter:invert(1);-webkit-backdrop-filter:invert(1)');"
      "add('" + box_style(kInPerspective) + "background:" + kInPerspectiveColour +
      ";transform:perspective(250px) rotateY(55deg)');"
      "return true;");
  ASSERT_TRUE(added.value("ok", false)) << added.dump();
  std::optional<test::ScreenImage> image;
  ASSERT_TRUE(test::wait_until(
      [&] {
        image = screen("effects");
        return image && image->count(on_screen(kTurnedAwayShown), kTurnedAwayShownColour) > 0 &&
               image->count(on_screen(kInPerspective), kInPerspectiveColour) > 0;
      },
      30s))
      << "the boxes were never drawn (see app-page-effects.png)";
  image = settled_page("effects");
  ASSERT_TRUE(image);

  EXPECT_EQ(image->count(on_screen(kTurnedAway), kTurnedAwayColour), 0)
      << "the face turned away is drawn (see app-page-effects.png)";
  EXPECT_FALSE(image->find_other_than(on_screen(kTurnedAway), test::kServicePageColour))
      << "the page is not whole behind the face turned away";

  const test::Box filtered = on_screen(kBehindFilter);
  const std::string middle = image->colour(filtered.x + filtered.width / 2, filtered.y + filtered.height / 2);
  EXPECT_LE(colour_distance(middle, kInvertedColour), 2)
      << "behind the backdrop filter the page shows " << middle << ", not the inverted " << kInvertedColour;

  // Turned about its upright axis under perspective, the box's near edge is taller than its far
  // edge; drawn flat, both edges are as high.
  auto drawn = image->find(kInPerspectiveColour);
  ASSERT_TRUE(drawn);
  auto column_height = [&](int x) { return image->count({x, drawn->y, 1, drawn->height}, kInPerspectiveColour); };
  const int left = column_height(drawn->x + 3);
  const int right = column_height(drawn->x + drawn->width - 4);
  EXPECT_GE(std::abs(left - right), 10) << "the box in perspective is " << left << " px high at its left and "
                                        << right << " px at its right (see app-page-effects.png)";
}

TEST_F(AppPageDrawingTest, AMenuOfTheMenuBarOpenedAndClosedOverThePageLeavesItAsItWas) {
  auto before = settled_page("before-menu");
  ASSERT_TRUE(before);
  const int popups = test::mapped_popups();
  // The menu bar lies right above the page; its first menu opens down over the page.
  test::run_process({"xdotool", "mousemove", std::to_string(corner.first + 12), std::to_string(corner.second - 8),
                     "click", "1"});
  ASSERT_TRUE(test::wait_until([&] { return test::mapped_popups() > popups; }, 30s)) << "no menu opened";
  ASSERT_TRUE(test::wait_until(
      [&] {
        auto image = screen("menu");
        return image && image->find_changed_since(*before, page_area());
      },
      30s))
      << "the menu is not drawn over the page";
  test::run_process({"xdotool", "key", "Escape"});
  ASSERT_TRUE(test::wait_until([&] { return test::mapped_popups() == popups; }, 30s)) << "the menu did not close";
  auto after = settled_page("after-menu");
  ASSERT_TRUE(after);
  EXPECT_EQ(changes(*before, *after), "") << "(see app-page-after-menu.png)";
}

TEST_F(AppPageDrawingTest, AnotherWindowMappedOverThePageAndTakenAwayLeavesItAsItWas) {
  struct Case {
    const char* name;
    test::Box in_page;
  };
  const Case cases[] = {
      {"inside the page", {120, 90, 300, 200}},
      {"over its top-left corner", {-40, -30, 200, 150}},
      {"over its bottom edge", {200, page_size.second - 60, 250, 120}},
  };
  auto before = settled_page("before-cover");
  ASSERT_TRUE(before);
  for (const auto& c : cases) {
    const test::Box cover = on_screen(c.in_page);
    {
      test::CoveringWindow window(cover.x, cover.y, cover.width, cover.height, kCoverRgb);
      ASSERT_TRUE(test::wait_until(
          [&] {
            auto image = screen("covered");
            return image && image->count(cover, kCoverColour) > 0;
          },
          30s))
          << c.name << ": the other window is not drawn";
    }
    ASSERT_TRUE(test::wait_until(
        [&] {
          auto image = screen("uncovered");
          return image && !image->find(kCoverColour);
        },
        30s))
        << c.name << ": the other window stays on the screen";
    auto after = settled_page("uncovered");
    ASSERT_TRUE(after);
    EXPECT_EQ(changes(*before, *after), "") << c.name << " (see app-page-uncovered.png)";
  }
}

TEST_F(AppPageDrawingTest, ATabMovedResizedAndHiddenAcrossThePageLeavesThePageAsItWasWhereTheTabWas) {
  auto before = settled_page("before-tab");
  ASSERT_TRUE(before);
  const int height = page_size.second;
  enum class Step { Show, Place, Hide };
  struct Case {
    const char* name;
    Step step;
    test::Box bounds;  // in the page's pixels; none for a hide
  };
  // Each row starts from where the one before left the tab.
  const Case cases[] = {
      {"shown", Step::Show, {40, 40, 300, 200}},
      {"moved right", Step::Place, {380, 40, 300, 200}},
      {"moved down over part of where it was", Step::Place, {300, 160, 300, 200}},
      {"made smaller in place", Step::Place, {300, 160, 120, 80}},
      {"made larger in place", Step::Place, {300, 160, 420, 300}},
      {"moved and resized at once", Step::Place, {20, 30, 200, 120}},
      {"moved partly past the bottom edge", Step::Place, {200, height - 80, 300, 200}},
      {"moved back inside", Step::Place, {200, 100, 300, 200}},
      {"hidden", Step::Hide, {}},
  };
  for (const auto& c : cases) {
    const json bounds{{"x", c.bounds.x}, {"y", c.bounds.y}, {"width", c.bounds.width}, {"height", c.bounds.height}};
    json done;
    switch (c.step) {
      case Step::Show:
        done = invoke("browser_show",
                      {{"scope", "agent"}, {"url", origin + "/pages/red.html"}, {"at", 1}, {"bounds", bounds}});
        break;
      case Step::Place: done = invoke("browser_place", {{"scope", "agent"}, {"bounds", bounds}}); break;
      case Step::Hide: done = invoke("browser_hide", {{"scope", "agent"}}); break;
    }
    ASSERT_EQ(done, json({{"value", nullptr}})) << c.name;
    // The part of the tab inside the page, or nothing once it is hidden.
    const std::optional<test::Box> tab =
        c.step == Step::Hide ? std::nullopt
                             : std::optional(on_screen({c.bounds.x, c.bounds.y, c.bounds.width,
                                                        std::min(c.bounds.height, height - c.bounds.y)}));
    ASSERT_TRUE(test::wait_until(
        [&] {
          auto image = screen("tab");
          return image && image->find(kTabColour) == tab;
        },
        30s))
        << c.name << ": the tab is not drawn at " << test::describe(tab);
    auto after = settled_page("tab");
    ASSERT_TRUE(after);
    if (tab) {
      EXPECT_EQ(after->count(*tab, kTabColour), tab->width * tab->height) << c.name << " (see app-page-tab.png)";
    }
    EXPECT_EQ(changes(*before, *after, tab.value_or(test::Box{})), "") << c.name << " (see app-page-tab.png)";
  }
}

}  // namespace
}  // namespace corvantel::app_page_drawing
