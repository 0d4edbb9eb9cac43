// The media rail script in a real WebKit view: small fixture pages loaded with a site's base
// address (nothing goes to the network), driven by the rail call the shell sends. The pages shim
// what a test cannot wait for or reach: media playback, the clock the player steps by, the closed
// shadow root of the player, and the network answers of a site.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "browser/media_rail.hpp"
#include "platform/gtk_window_shell.hpp"
#include "platform/main_thread.hpp"
#include "platform/web_context.hpp"
#include "support/display.hpp"
#include "support/screen_image.hpp"
#include "support/webview.hpp"

namespace corvantel::browser {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Runs before the page's own markup is parsed (it heads every fixture).
constexpr const char* kShims = R"(<script>
// Media that plays at once, with a picture, and says so as a real element does.
Object.defineProperty(HTMLMediaElement.prototype, 'readyState', {get() { return 4; }});
Object.defineProperty(HTMLMediaElement.prototype, 'paused', {get() { return !this.__on; }});
HTMLMediaElement.prototype.play = function () {
  window.__plays = (window.__plays || 0) + 1;
  if (!this.__on) { this.__on = true; this.dispatchEvent(new Event('play')); }
  return Promise.resolve();
};
HTMLMediaElement.prototype.pause = function () {
  if (this.__on) { this.__on = false; this.dispatchEvent(new Event('pause')); }
};
// The player's clock, moved by the test.
window.__clock = 100000;
performance.now = () => window.__clock;
// The player's closed shadow root, kept for the test.
const attach = Element.prototype.attachShadow;
Element.prototype.attachShadow = function (options) { return window.__shadow = attach.call(this, options); };
// Steps of the site's list.
window.__steps = [];
Element.prototype.scrollBy = function (options) { window.__steps.push(options.top); };
// Keys that reach the site.
window.__siteKeys = [];
addEventListener('DOMContentLoaded', () =>
  document.body.addEventListener('keydown', e => window.__siteKeys.push((e.ctrlKey ? 'Control+' : '') + e.key)));
</script>)";

std::string page(const std::string& body) {
  return std::string("<!doctype html><html><head><meta charset='utf-8'>") + kShims +
         "<style>body{margin:0}.feed{height:600px;overflow-y:auto}.feed section{height:500px}"
         "video{width:300px;height:400px;display:block}</style></head><body>" +
         body + "</body></html>";
}

// Three videos in the site's scrolling list, 500 px apart in a list 600 px high.
const std::string kFeed =
    "<div class='feed'><section><video id='v1'></video></section><section><video id='v2'></video></section>"
    "<section><video id='v3'></video></section></div>";

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};
std::string describe(const std::optional<Rgb>& c) {
  if (!c) return "nothing";
  return "rgb(" + std::to_string(c->r) + ", " + std::to_string(c->g) + ", " + std::to_string(c->b) + ")";
}

class MediaRailTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    platform::bind_main_thread();
  }
  void SetUp() override {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
  }
  void TearDown() override {
    if (window) gtk_widget_destroy(window);
  }

  void load(const std::string& body, const std::string& base) {
    bool finished = false;
    gulong handler = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                                        if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(d) = true;
                                      }),
                                      &finished);
    webkit_web_view_load_html(view, page(body).c_str(), base.c_str());
    ASSERT_TRUE(test::pump_until([&] { return finished; }, 30s));
    g_signal_handler_disconnect(view, handler);
  }
  // The script's value as text; a thrown error fails the test.
  std::string js(const std::string& script) {
    auto result = test::evaluate_script(view, script);
    EXPECT_TRUE(result.ok) << script << ": " << result.value;
    return result.value;
  }
  // The shell's rail call, run as the shell sends it.
  void rail(bool playing, bool focus, bool held = false, std::optional<json> words = std::nullopt) {
    auto result = test::evaluate_script(view, rail_call_text({playing, focus, held, std::move(words)}) + ";'sent'");
    ASSERT_TRUE(result.ok && result.value == "sent") << result.value;
  }
  // The script's functions alone, for reading a site without a player.
  void define_script() { js(std::string(media_rail_script()) + ";true"); }
  bool wait_js(const std::string& condition) {
    return test::pump_until([&] { return test::evaluate_script(view, condition).value == "true"; }, 20s);
  }
  std::string shadow(const std::string& selector, const std::string& what = "textContent") {
    return js("String(window.__shadow.querySelector('" + selector + "')." + what + ")");
  }
  // Waits while the page draws a few animation frames, so the player's frame loop has run.
  bool frames_pass() {
    js("window.__frames = 0; (function count() { if (++window.__frames < 5) requestAnimationFrame(count); })(); true");
    return wait_js("window.__frames >= 5");
  }
  // The colour the screen shows at a point of the view; the image read is kept for a person.
  std::optional<Rgb> drawn_at(int x, int y, const std::string& name) {
    GtkWidget* widget = GTK_WIDGET(view);
    int left = 0, top = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &left, &top);
    if (!gtk_widget_get_has_window(widget)) {
      GtkAllocation box;
      gtk_widget_get_allocation(widget, &box);
      left += box.x;
      top += box.y;
    }
    auto image = test::ScreenImage::capture();
    if (!image) return std::nullopt;
    image->save(name);
    last_screen = image;
    screen_left = left;
    screen_top = top;
    const std::string hex = image->colour(left + x, top + y);
    if (hex.size() != 7) return std::nullopt;
    auto channel = [&](int at) { return std::stoi(hex.substr(at, 2), nullptr, 16); };
    return Rgb{channel(1), channel(3), channel(5)};
  }
  void key(const std::string& name, const std::string& extra = "") {
    js("document.body.dispatchEvent(new KeyboardEvent('keydown',{key:'" + name + "',bubbles:true" + extra +
       "}));true");
  }

  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::optional<test::ScreenImage> last_screen;
  int screen_left = 0;
  int screen_top = 0;
};

TEST_F(MediaRailTest, APlayerIsMadeOncePerPageAndLaterCallsMergeWords) {
  load(kFeed, "https://www.example.org/");
  rail(true, false, false, json{{"keep", "Weiter"}});
  EXPECT_EQ(js("window.__corvantelMedia.__first = 1; document.querySelectorAll('corvantel-media').length"), "1");
  EXPECT_EQ(shadow(".keep"), "Weiter");
  EXPECT_EQ(shadow(".card h2"), "The answer is here");
  rail(true, true, true, json{{"answer", "Da"}});
  EXPECT_EQ(js("window.__corvantelMedia.__first"), "1") << "the same player";
  EXPECT_EQ(js("document.querySelectorAll('corvantel-media').length"), "1");
  EXPECT_EQ(shadow(".keep"), "Weiter") << "words merge";
  EXPECT_EQ(shadow(".card h2"), "Da");
  EXPECT_EQ(js("[...window.__shadow.querySelectorAll('svg path')].length > 0"), "true") << "icons drawn from path data";
  EXPECT_EQ(js("document.querySelector('corvantel-media').hasAttribute('data-on')"), "true");
  EXPECT_EQ(js("document.documentElement.hasAttribute('data-corvantel-player')"), "true");
  EXPECT_EQ(js("document.querySelector('corvantel-media').hasAttribute('data-held')"), "true");
  rail(true, false);
  EXPECT_EQ(js("document.documentElement.hasAttribute('data-corvantel-player')"), "false");
}

TEST_F(MediaRailTest, WordsAreWrittenOnlyWhenTheyChangeAndANullWordIsAMissingOne) {
  load(kFeed, "https://www.example.org/");
  const json words = {{"comments", "Kommentare"}, {"keep", "Weiter"}, {"close", "Zu"}};
  rail(true, false, false, words);
  EXPECT_EQ(shadow(".comment", "getAttribute('aria-label')"), "Kommentare");
  EXPECT_EQ(shadow(".close", "getAttribute('aria-label')"), "Zu");
  // Every change of the player's texts and attributes, from here on.
  js("window.__changes = [];"
     "window.__watch = new MutationObserver(r => window.__changes.push(...r));"
     "window.__watch.observe(window.__shadow, {subtree: true, childList: true, characterData: true, attributes: true});"
     "true");
  const std::string changes =
      "JSON.stringify([...window.__changes, ...window.__watch.takeRecords()].map(r =>"
      "  r.type + ' ' + (r.attributeName || r.target.nodeName)))";
  rail(true, false, false, words);
  EXPECT_EQ(js(changes), "[]") << "the same words again: nothing written";

  rail(true, false, false, json{{"comments", nullptr}, {"stuck", nullptr}, {"again", "Nochmal"}});
  EXPECT_EQ(shadow(".comment", "getAttribute('aria-label')"), "Kommentare") << "a null word keeps the word shown";
  EXPECT_EQ(shadow(".stuck h2"), "No video came") << "a null word keeps the default text";
  EXPECT_EQ(shadow(".again"), "Nochmal");
  EXPECT_EQ(js(changes), R"(["childList BUTTON"])") << "only the changed word is written";
}

TEST_F(MediaRailTest, NotPlayingPausesEveryMediumAndEveryLaterPlayUntilKeepWatching) {
  load(kFeed + "<audio id='a'></audio>", "https://www.example.org/");
  rail(true, true);
  EXPECT_EQ(js("document.getElementById('v1').paused"), "false") << "the video in sight plays";
  js("document.getElementById('a').play(); true");
  rail(false, true, true);
  EXPECT_EQ(js("[...document.querySelectorAll('video,audio')].every(m => m.paused)"), "true");
  js("document.getElementById('v2').play(); true");
  EXPECT_EQ(js("document.getElementById('v2').paused"), "true") << "the site's own play is stopped";

  js("window.__shadow.querySelector('.keep').click(); true");
  EXPECT_EQ(js("document.documentElement.hasAttribute('data-corvantel-resumed')"), "true");
  EXPECT_EQ(js("document.getElementById('v1').paused"), "false") << "the video in front plays again";
  EXPECT_EQ(js("document.querySelector('corvantel-media').hasAttribute('data-held')"), "false");
}

TEST_F(MediaRailTest, KeysStepOnceAndReachTheSiteOnlyWhenThePlayerDoesNotTakeThem) {
  load(kFeed, "https://www.example.org/");
  rail(true, false);
  key("ArrowDown");
  EXPECT_EQ(js("JSON.stringify(window.__siteKeys)"), R"(["ArrowDown"])") << "focus off: the site's key";
  EXPECT_EQ(js("window.__steps.length"), "0");

  rail(true, true);
  key("ArrowDown");
  EXPECT_EQ(js("JSON.stringify(window.__steps)"), "[500]") << "one step to the next video";
  key("ArrowDown");
  EXPECT_EQ(js("window.__steps.length"), "1") << "a second step within 600 ms is ignored";
  js("window.__clock += 601; true");
  key("ArrowDown", ",repeat:true");
  key("ArrowDown", ",repeat:true");
  EXPECT_EQ(js("window.__steps.length"), "1") << "a held key's repeats are swallowed";
  key("ArrowUp");
  EXPECT_EQ(js("JSON.stringify(window.__steps)"), "[500,-600]") << "no video above: one list height back";
  key("ArrowDown", ",ctrlKey:true");
  key("x");
  EXPECT_EQ(js("JSON.stringify(window.__siteKeys)"), R"(["ArrowDown","Control+ArrowDown","x"])");
}

TEST_F(MediaRailTest, ATrackpadSwingStepsOnce) {
  load(kFeed, "https://www.example.org/");
  rail(true, true);
  js("const stage = window.__shadow.querySelector('.stage');"
     "for (let i = 0; i < 15; i++) { window.__clock += 20;"
     "  stage.dispatchEvent(new WheelEvent('wheel', {deltaY: 10, bubbles: true, cancelable: true})); }"
     "true");
  EXPECT_EQ(js("JSON.stringify(window.__steps)"), "[500]");
  js("window.__clock += 700;"
     "window.__shadow.querySelector('.stage').dispatchEvent(new WheelEvent('wheel', {deltaY: -50, cancelable: true}));"
     "true");
  EXPECT_EQ(js("JSON.stringify(window.__steps)"), "[500,-600]") << "a new gesture after a quiet time";
}

TEST_F(MediaRailTest, AVideoWithoutAPictureShowsTheRingThenTheStuckPaneOnlyWhileFocusIsOn) {
  load("<video id='v1'></video><script>Object.defineProperty(document.getElementById('v1'), 'readyState', "
       "{get() { return 0; }});</script>",
       "https://www.example.org/");
  rail(true, true);
  const std::string player = "document.querySelector('corvantel-media')";
  ASSERT_TRUE(wait_js(player + ".hasAttribute('data-loading')"));
  js("window.__clock += 11000; true");
  ASSERT_TRUE(frames_pass());
  EXPECT_EQ(js(player + ".hasAttribute('data-stuck')"), "false");
  js("window.__clock += 1001; true");
  ASSERT_TRUE(wait_js(player + ".hasAttribute('data-stuck')"));
  EXPECT_EQ(shadow(".stuck h2"), "No video came");
  js("document.dispatchEvent(new Event('visibilitychange')); true");
  ASSERT_TRUE(wait_js("!" + player + ".hasAttribute('data-stuck')")) << "the wait starts again";
  js("window.__clock += 12001; true");
  ASSERT_TRUE(wait_js(player + ".hasAttribute('data-stuck')"));

  rail(false, false, true);
  ASSERT_TRUE(frames_pass());
  EXPECT_EQ(js(player + ".hasAttribute('data-loading')"), "false") << "no ring behind the held pane";
  EXPECT_EQ(js(player + ".hasAttribute('data-stuck')"), "false");
  EXPECT_EQ(js("getComputedStyle(window.__shadow.querySelector('.ring')).display"), "none");
}

TEST_F(MediaRailTest, ANewSourceSlidesInButAPathChangeOnlyWithinTheTurningTimeOfAStep) {
  load(kFeed + "<script>window.__src = 'https://cdn.example/1.mp4';"
               "Object.defineProperty(document.getElementById('v1'), 'currentSrc', {get() { return window.__src; }});"
               "</script>",
       "https://www.example.org/feed");
  rail(true, true);
  const std::string slid = "[...window.__shadow.querySelectorAll('canvas')].some(c => c.style.transform !== '')";
  js("window.__clock += 1001; history.pushState(null, '', '/video/1'); true");
  ASSERT_TRUE(frames_pass());
  js("window.__clock += 100; true");
  ASSERT_TRUE(frames_pass());
  EXPECT_EQ(js(slid), "false") << "no step before it: the same video on its own address";

  js("window.__clock += 1001; window.__src = 'https://cdn.example/2.mp4'; true");
  ASSERT_TRUE(wait_js(slid)) << "the element moved to the next video";
}

TEST_F(MediaRailTest, TheCommentsBecomeASidePanelFromAWidthOf720) {
  load(kFeed, "https://www.example.org/");
  rail(true, true);
  const std::string player = "document.querySelector('corvantel-media')";
  ASSERT_TRUE(wait_js(player + ".hasAttribute('data-wide')")) << "800 px wide";
  gtk_window_resize(GTK_WINDOW(window), 600, 600);
  ASSERT_TRUE(wait_js("!" + player + ".hasAttribute('data-wide')"));
  ASSERT_TRUE(wait_js("!" + player + ".hasAttribute('data-still')")) << "transitions come back after the jump";
}

TEST_F(MediaRailTest, HeldWithoutFocusShowsThePaneAloneOverTheSitesPage) {
  load("<style>html,body{background:rgb(40,120,230)}</style>" + kFeed, "https://www.example.org/");
  // The page's blue through the frosted tint, or the player's black under it.
  auto page_shows = [](const Rgb& c) { return c.b > 120 && c.b > c.r + 60; };
  auto dark = [](const Rgb& c) { return c.r < 40 && c.g < 40 && c.b < 40; };
  std::optional<Rgb> corner;  // far from the pane's card and the site's videos
  auto card_pixels = [&] {
    return last_screen ? last_screen->count({screen_left + 250, screen_top + 200, 300, 200}, "#FFFFFF") : 0;
  };
  // The stage and the card may reach the screen in different frames: wait for the whole picture.
  auto shown = [&](const std::string& name, auto wanted, bool with_card) {
    return test::pump_until(
        [&] { return (corner = drawn_at(780, 20, name)) && wanted(*corner) && (!with_card || card_pixels() > 1000); },
        20s);
  };

  rail(false, false, true);
  EXPECT_TRUE(shown("media-held-without-focus", page_shows, true))
      << "the site's page under the pane: " << describe(corner) << "; the pane's card and its Keep watching button: "
      << card_pixels() << " white pixels";

  rail(false, true, true);
  EXPECT_TRUE(shown("media-held-with-focus", dark, false))
      << "with focus the player covers the page: " << describe(corner);
}

TEST_F(MediaRailTest, AVideoAwaitingItsFirstFrameGivesWayToOneAskedForLater) {
  // Videos a, c and d have no frame until the test gives them one.
  load("<video id='v1'></video><video id='a'></video><video id='b'></video><video id='c'></video>"
       "<video id='d'></video><script>for (const id of ['a', 'c', 'd'])"
       "  Object.defineProperty(document.getElementById(id), 'readyState', {get() { return this.__ready ? 4 : 0; }});"
       "window.__frameCame = (id, event) => { const v = document.getElementById(id); v.__ready = true;"
       "  v.dispatchEvent(new Event(event)); };</script>",
       "https://www.example.org/");
  rail(true, true);
  const std::string front = "window.__corvantelMedia.front.id";
  ASSERT_EQ(js(front), "v1");
  js("document.getElementById('a').play(); true");
  EXPECT_EQ(js(front), "v1") << "a waits for its frame; the video shown stays";
  js("document.getElementById('b').play(); true");
  EXPECT_EQ(js(front), "b");
  js("window.__frameCame('a', 'loadeddata'); true");
  EXPECT_EQ(js(front), "b") << "b was asked for after a";

  js("document.getElementById('c').play(); document.getElementById('d').play(); true");
  js("window.__frameCame('c', 'loadeddata'); true");
  EXPECT_EQ(js(front), "b") << "d was asked for after c";
  js("window.__frameCame('d', 'playing'); true");
  EXPECT_EQ(js(front), "d") << "the video asked for last comes when its frame does";
}

TEST_F(MediaRailTest, ThePagesOwnScrollBarsGoFromEveryElementTheRootIncludedWhileThePlayerShows) {
  load("<div id='inner' style='height:100px;overflow-y:scroll'><div style='height:500px'></div></div>" + kFeed,
       "https://www.example.org/");
  // Scroll bar width and pull past the end, of the root, the body and a scrolling element.
  const std::string styles =
      "JSON.stringify([document.documentElement, document.body, document.getElementById('inner')]"
      "  .map(e => getComputedStyle(e)).map(s => s.scrollbarWidth + ' ' + s.overscrollBehaviorY))";
  rail(true, false);
  EXPECT_EQ(js(styles), R"(["auto none","auto none","auto auto"])") << "no player: the site's own bars";
  rail(true, true);
  EXPECT_EQ(js(styles), R"(["none none","none none","none none"])");
  rail(true, false);
  EXPECT_EQ(js(styles), R"(["auto none","auto none","auto auto"])");
}

// The same views with classic scroll bars, which take their width from the page's layout (overlay
// bars take none, so only these show whether a bar is really gone). ctest starts the suite with
// GTK_OVERLAY_SCROLLING=0 (tests/CMakeLists.txt): GTK and WebKit read it once, as they start.
class MediaRailClassicBarsTest : public MediaRailTest {
 protected:
  void SetUp() override {
    const char* overlay = std::getenv("GTK_OVERLAY_SCROLLING");
    if (!overlay || std::string_view(overlay) != "0") GTEST_SKIP() << "needs GTK_OVERLAY_SCROLLING=0, as ctest sets";
    MediaRailTest::SetUp();
  }
  // The width the page's own scroll bar takes from the page's layout.
  std::string page_bar() { return js("String(innerWidth - document.documentElement.clientWidth)"); }
};

TEST_F(MediaRailClassicBarsTest, ThePagesOwnScrollBarGivesItsWidthBackWhileThePlayerShows) {
  load("<div style='height:3000px'></div>" + kFeed, "https://www.example.org/");
  js("scrollTo(0, 500); true");
  rail(true, false);
  const std::string bar = page_bar();
  ASSERT_GT(std::stoi(bar), 0) << "a classic bar takes its width";
  rail(true, true);
  EXPECT_TRUE(wait_js("innerWidth === document.documentElement.clientWidth"))
      << "the bar still takes " << page_bar() << " px";
  EXPECT_EQ(js("String(scrollY)"), "500") << "the page stays where the site had it";
  rail(true, false);
  EXPECT_TRUE(wait_js("innerWidth - document.documentElement.clientWidth === " + bar))
      << "the site's bar comes back: " << page_bar() << " px";
  EXPECT_EQ(js("String(scrollY)"), "500");
}

TEST_F(MediaRailTest, ASitesElementsNamedLikeTheRailsGlobalsStopNothing) {
  // The DOM shows an element by its id, and a frame by its name, as a property of the window.
  struct Case {
    std::string what, base, markup, check;
  };
  const std::vector<Case> cases = {
      {"an element named like the player", "https://www.example.org/", "<div id='__corvantelMedia'></div>",
       "document.querySelector('corvantel-media').hasAttribute('data-on') && window.__corvantelMedia.focus === true"},
      {"two elements and a frame named like the player", "https://www.example.org/",
       "<p id='__corvantelMedia'></p><p id='__corvantelMedia'></p><iframe name='__corvantelMedia'></iframe>",
       "document.querySelector('corvantel-media').hasAttribute('data-on') && window.__corvantelMedia.focus === true"},
      {"an element named like the account reader's mark", "https://x.com/home",
       "<b id='__corvantelMediaAccount'></b><a data-testid='AppTabBar_Profile_Link' href='/me'>me</a>",
       "document.documentElement.getAttribute('data-corvantel-account') === '@me'"},
      {"an element named like a page hook's mark", "https://www.example.org/", "<b id='__corvantelMediaHooked'></b>",
       "(document.body.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowDown', bubbles: true})),"
       " window.__steps.length === 1)"},
      {"an element named like a page hook's loading ring", "https://www.example.org/",
       "<b id='__corvantelMediaLoading'></b>", "document.getElementById('__corvantelMediaLoading') !== null"},
  };
  for (const auto& c : cases) {
    load(c.markup + kFeed, c.base);
    rail(true, true);
    EXPECT_TRUE(wait_js(c.check)) << c.what;
  }
}

// A short-video site's item, as its own hooks mark it.
const std::string kTikTokItem =
    "<div class='feed'><section><article>"
    "<video id='v1'></video>"
    "<button data-e2e='like-icon' aria-pressed='true'>♥</button><strong data-e2e='like-count'>12.3K</strong>"
    "<button data-e2e='comment-icon' onclick='window.__commentsOpened=1'>c</button>"
    "<strong data-e2e='comment-count'>45</strong>"
    "<a href='/@maker%20one?lang=en'>Maker One</a>"
    "<div data-e2e='video-desc'>Hello <b>there</b> &lt;img src=x onerror=alert(1)&gt;</div>"
    "<div data-e2e='video-music'>Original sound</div>"
    "</article></section></div>";

TEST_F(MediaRailTest, TheSitesLikesCountsAndInfoShowAsTextOnThePlayer) {
  load(kTikTokItem, "https://www.tiktok.com/foryou");
  rail(true, true);
  ASSERT_TRUE(wait_js("window.__shadow.querySelector('.handle').textContent === '@maker one'"));
  EXPECT_EQ(shadow(".name"), "Maker One");
  EXPECT_EQ(shadow(".caption"), "Hello there <img src=x onerror=alert(1)>");
  EXPECT_EQ(js("window.__shadow.querySelectorAll('.caption *, .info img[onerror]').length"), "0")
      << "site text is set as text";
  EXPECT_EQ(shadow(".music span"), "Original sound");
  ASSERT_TRUE(wait_js("window.__shadow.querySelector('.like b').textContent === '12.3K'"));
  EXPECT_EQ(shadow(".like", "getAttribute('aria-pressed')"), "true");
  EXPECT_EQ(shadow(".comment b"), "45");
  EXPECT_EQ(shadow(".head .total"), "45");

  key("c");
  EXPECT_EQ(js("window.__commentsOpened"), "1") << "c opens the site's comments";
  EXPECT_EQ(js("document.querySelector('corvantel-media').hasAttribute('data-comments')"), "true");
  key("Escape");
  EXPECT_EQ(js("document.querySelector('corvantel-media').hasAttribute('data-comments')"), "false");
}

TEST_F(MediaRailTest, ACommentRowShowsItsAuthorLikesAndTextInThatOrder) {
  load(kTikTokItem +
           "<section><div><img src='https://cdn.example/ann.jpg'><span data-e2e='comment-username-1'>ann</span>"
           "<p data-e2e='comment-level-1'>first</p><div role='button' aria-label='Like 12 likes'></div></div>"
           "<div><span data-e2e='comment-username-1'>bob</span><p data-e2e='comment-level-1'>second</p>"
           "<div role='button' aria-label='Like video'>0</div></div></section>",
       "https://www.tiktok.com/foryou");
  rail(true, true);
  key("c");
  ASSERT_TRUE(wait_js("window.__shadow.querySelectorAll('.list .row').length === 2"));
  auto rows = json::parse(js("JSON.stringify([...window.__shadow.querySelectorAll('.list .row')].map(row =>"
                             "  [...row.children[1].children].map(part => part.className + ':' + part.textContent)))"));
  EXPECT_EQ(rows[0], (json{"author:ann", "likes:12", "text:first"}));
  EXPECT_EQ(rows[1], (json{"author:bob", "text:second"})) << "no likes line for 0";
  EXPECT_EQ(js("window.__shadow.querySelector('.list .row img').src"), "https://cdn.example/ann.jpg");
}

TEST_F(MediaRailTest, ThePlayButtonAndTheMusicLineAreWrittenOnlyWhenTheyChange) {
  // No handle, so the info is read all six times the player allows.
  load("<div class='feed'><section><article><video id='v1'></video><div data-e2e='video-desc'>A caption</div>"
       "<div data-e2e='video-music'>Original sound</div></article></section></div>"
       "<script>window.__musicReads = 0;"
       "Object.defineProperty(document.querySelector('[data-e2e=video-music]'), 'innerText',"
       "  {get() { window.__musicReads++; return 'Original sound'; }});</script>",
       "https://www.tiktok.com/foryou");
  rail(true, true);
  ASSERT_TRUE(wait_js("window.__shadow.querySelector('.music span')?.textContent === 'Original sound'"));
  js("window.__rewrites = [];"
     "for (const part of ['.play', '.music']) new MutationObserver(r => window.__rewrites.push(part))"
     "  .observe(window.__shadow.querySelector(part), {childList: true, subtree: true, characterData: true});"
     "window.__readsBefore = window.__musicReads; true");
  ASSERT_TRUE(wait_js("window.__musicReads >= window.__readsBefore + 2")) << "the info is read again";
  rail(true, true);
  js("document.getElementById('v1').dispatchEvent(new Event('pause')); true");
  ASSERT_TRUE(frames_pass());
  EXPECT_EQ(js("JSON.stringify(window.__rewrites)"), "[]") << "nothing changed, nothing written";

  js("document.getElementById('v1').pause(); true");
  ASSERT_TRUE(wait_js("window.__rewrites.includes('.play')")) << "paused: the play icon is drawn";
  EXPECT_EQ(js("window.__rewrites.includes('.music')"), "false");
}

TEST_F(MediaRailTest, AnUnknownSiteGetsNoLikesNoInfoAndNoAccountButStillSteps) {
  load("<article>" + kFeed + "<button data-e2e='like-icon'>♥</button></article>", "https://www.nottiktok.com/");
  rail(true, true);
  EXPECT_EQ(js("corvantelMediaSites().some(s => s.match())"), "false") << "the domain inside another word";
  js("window.__clock += 1000; true");
  ASSERT_TRUE(wait_js("window.__shadow.querySelector('.like').style.display === 'none'"));
  EXPECT_EQ(shadow(".comment", "style.display"), "none");
  EXPECT_EQ(shadow(".handle"), "");
  EXPECT_EQ(js("document.documentElement.hasAttribute('data-corvantel-account')"), "false");
  EXPECT_EQ(js("window.__corvantelMediaAccount === undefined"), "true");
  key("ArrowDown");
  EXPECT_EQ(js("window.__steps.length"), "1");
}

TEST_F(MediaRailTest, TikTokCommentLikesComeFromTheirLabels) {
  load("<section><div data-e2e='comment-list'>"
       "<div><span data-e2e='comment-username-1'>ann</span><p data-e2e='comment-level-1'>first</p>"
       "<div role='button' aria-label='Like 12 likes'></div></div>"
       "<div><span data-e2e='comment-username-1'>bob</span><p data-e2e='comment-level-1'>second</p>"
       "<div role='button' aria-label='Like 1.2K likes'></div></div>"
       "<div><span data-e2e='comment-username-1'>cy</span><p data-e2e='comment-level-1'>third</p>"
       "<div role='button' aria-label='Like video'>7</div></div>"
       "</div></section>",
       "https://www.tiktok.com/@a/video/1");
  define_script();
  auto comments = json::parse(js("(() => { const r = corvantelMediaSites()[0]; return JSON.stringify(r.comments(r.commentList())); })()"));
  ASSERT_EQ(comments.size(), 3u);
  EXPECT_EQ(comments[0], (json{{"author", "ann"}, {"text", "first"}, {"likes", "12"}, {"avatar", ""}}));
  EXPECT_EQ(comments[1]["likes"], "1.2K");
  EXPECT_EQ(comments[2]["likes"], "7");
  EXPECT_EQ(js("corvantelMediaSites()[0].commentList().tagName"), "SECTION");
}

// Two short videos as the site draws them (its newer view models in the first, its older ids in
// the second) and its open comments panel, whose first section is not the one with the id.
const std::string kShorts =
    "<ytd-shorts><ytd-reel-video-renderer id='r1'><video id='v1'></video>"
    "<yt-reel-channel-bar-view-model><a href='/@chan%20nel'><img src='https://cdn.example/chan.jpg'></a>"
    "</yt-reel-channel-bar-view-model>"
    "<yt-shorts-video-title-view-model>Late <b>light</b></yt-shorts-video-title-view-model>"
    "<a href='/source/abc/shorts'>Song · Singer</a>"
    "<reel-action-bar-view-model><like-button-view-model><button aria-pressed='true'></button>"
    "<span class='ytSpecButtonShapeWithLabelLabel'>1.2K</span></like-button-view-model>"
    "<button-view-model><button id='comments-r1'></button><span class='ytSpecButtonShapeWithLabelLabel'>34</span>"
    "</button-view-model></reel-action-bar-view-model></ytd-reel-video-renderer>"
    "<ytd-reel-video-renderer id='r2' is-active><video id='v2'></video><a href='/@second'>@second</a>"
    "<h2>Older title</h2><button id='like-button' aria-pressed='false'>9</button>"
    "<div id='comments-button'><button id='comments-r2'></button>"
    "<span class='yt-spec-button-shape-with-label__label'>5</span></div></ytd-reel-video-renderer></ytd-shorts>"
    "<video id='loose'></video>"
    "<ytd-engagement-panel-section-list-renderer target-id='engagement-panel-comments-section'"
    " visibility='ENGAGEMENT_PANEL_VISIBILITY_EXPANDED'>"
    "<div id='visibility-button'><button onclick='window.__closed = (window.__closed || 0) + 1'></button></div>"
    "<ytd-item-section-renderer id='top'><div id='contents'>"
    "<ytd-comment-thread-renderer><ytd-comment-view-model id='comment'>"
    "<div id='author-thumbnail'><img src='https://cdn.example/ann.jpg'></div><a id='author-text'> @ann </a>"
    "<span id='content-text'>so good</span><span id='vote-count-middle'> 3 </span></ytd-comment-view-model>"
    "</ytd-comment-thread-renderer>"
    "<ytd-comment-thread-renderer><ytd-comment-view-model id='from-data'></ytd-comment-view-model>"
    "</ytd-comment-thread-renderer>"
    "<div><ytd-comment-thread-renderer>not a child of the list</ytd-comment-thread-renderer></div>"
    "<ytd-continuation-item-renderer id='earlier'></ytd-continuation-item-renderer>"
    "<ytd-continuation-item-renderer id='last'></ytd-continuation-item-renderer>"
    "<ytd-comment-replies-renderer><ytd-continuation-item-renderer id='replies'></ytd-continuation-item-renderer>"
    "</ytd-comment-replies-renderer></div></ytd-item-section-renderer>"
    "<ytd-item-section-renderer id='sections'><div id='contents'></div></ytd-item-section-renderer>"
    "</ytd-engagement-panel-section-list-renderer>"
    "<script>document.getElementById('from-data').commentEntity = {author: {displayName: '@bo',"
    "  avatarThumbnailUrl: 'https://cdn.example/bo.jpg'}, properties: {content: {content: 'from data'}},"
    "  toolbar: {likeCountNotliked: ' 7 '}};"
    "window.__chunks = 0; window.__continued = [];"
    "document.getElementById('top').renderChunk_ = () => { window.__chunks++; throw new Error('drawn'); };"
    "for (const c of document.querySelectorAll('ytd-continuation-item-renderer'))"
    "  c.triggerContinuation = () => window.__continued.push(c.id);</script>";

TEST_F(MediaRailTest, YouTubeShortsItemsButtonsAndCommentsAreFoundWhereTheSiteDrawsThem) {
  load(kShorts, "https://www.youtube.com/shorts/abc");
  define_script();
  // An expression over the reader `r` and a function `item(id)` giving the item of a video.
  auto reader = [this](const std::string& expression) {
    return js("(() => { const r = corvantelMediaSites()[1];"
              "const item = id => r.root(document.getElementById(id)); return " + expression + "; })()");
  };
  EXPECT_EQ(reader("[item('v1').id, item('v2').id, item('loose').id].join()"), "r1,r2,r2")
      << "a video outside any item: the active one";
  js("document.getElementById('r2').removeAttribute('is-active'); true");
  EXPECT_EQ(reader("item('loose').id"), "r1") << "none active: the first of the list";

  struct Case {
    std::string item, like_button, liked, likes, comment_button, comments;
  };
  for (const auto& c : {Case{"v1", "BUTTON", "true", "1.2K", "comments-r1", "34"},
                        Case{"v2", "like-button", "false", "9", "comments-r2", "5"}}) {
    const std::string it = "item('" + c.item + "')";
    EXPECT_EQ(reader("r.likeButton(" + it + ").id || r.likeButton(" + it + ").tagName"), c.like_button) << c.item;
    EXPECT_EQ(reader("r.liked(" + it + ")"), c.liked) << c.item;
    EXPECT_EQ(reader("r.likeCount(" + it + ")"), c.likes) << c.item;
    EXPECT_EQ(reader("r.commentButton(" + it + ").id"), c.comment_button) << c.item;
    EXPECT_EQ(reader("r.commentCount(" + it + ")"), c.comments) << c.item;
  }
  EXPECT_EQ(json::parse(reader("JSON.stringify(r.info(item('v1')))")),
            (json{{"avatar", "https://cdn.example/chan.jpg"}, {"handle", "@chan nel"}, {"caption", "Late light"},
                  {"music", "Song · Singer"}}))
      << "a channel link without text: the handle from its address";
  auto second = json::parse(reader("JSON.stringify(r.info(item('v2')))"));
  EXPECT_EQ(second["handle"], "@second");
  EXPECT_EQ(second["caption"], "Older title");

  EXPECT_EQ(reader("r.commentList().parentElement.id"), "top") << "the first list in the panel";
  EXPECT_EQ(json::parse(reader("JSON.stringify(r.comments(r.commentList()))")),
            (json{{{"author", "@ann"}, {"text", "so good"}, {"likes", "3"}, {"avatar", "https://cdn.example/ann.jpg"}},
                  {{"author", "@bo"}, {"text", "from data"}, {"likes", "7"},
                   {"avatar", "https://cdn.example/bo.jpg"}}}))
      << "from the page, else from the comment's data";
  reader("(r.more(r.commentList()), true)");
  EXPECT_EQ(js("window.__chunks"), "1") << "the first chunk is drawn outright, its error ignored";
  EXPECT_EQ(js("JSON.stringify(window.__continued)"), R"(["last"])") << "the list's last, not a reply's";

  reader("(r.closeComments(), true)");
  EXPECT_EQ(js("window.__closed"), "1") << "its own close button";
  js("document.getElementById('visibility-button').remove(); true");
  reader("(r.closeComments(), true)");
  EXPECT_EQ(js("document.querySelector('ytd-engagement-panel-section-list-renderer').getAttribute('visibility')"),
            "ENGAGEMENT_PANEL_VISIBILITY_HIDDEN")
      << "no button: the panel is hidden";
  EXPECT_EQ(reader("r.commentList()"), "null") << "closed: no list";
}

TEST_F(MediaRailTest, InstagramCaptionsLikesAndLikedColours) {
  const std::string buttons =
      "<div class='col'>"
      "<div role='button' id='like'><svg id='heart' style='color:rgb(255, 48, 64)'></svg></div><span>1,204</span>"
      "<div role='button'><svg></svg>88</div><div role='button'><svg></svg></div><div role='button'><svg></svg></div>"
      "</div>";
  load("<div id='item'><video id='v1'></video>" + buttons +
           "<a href='/maker.one/'><img src='https://cdn.example/face.jpg'></a><a href='/maker.one/'>maker.one</a>"
           "<div dir='auto'>Following</div>"
           "<div dir='auto'>Sunset at the pier <span>… more</span></div>"
           "<a href='/reels/audio/1/'><div>Song title</div><div>Song title</div></a></div>"
           "<div><video id='next'></video></div>"
           "<div role='dialog'><div style='overflow-y:auto;height:50px'>"
           "<div class='c'><a href='/ann/'><img src='https://cdn.example/ann.jpg'></a><a href='/ann/'>ann</a>"
           "<span dir='auto'>so nice</span><a href='/p/1/c/2/'><time>1w</time></a>"
           "<div role='button'>좋아요 12개</div></div>"
           "<div class='c'><a href='/bo/'><img src='https://cdn.example/bo.jpg'></a><a href='/bo/'>bo</a>"
           "<span dir='auto'>wow</span><a href='/p/1/c/3/'><time>2d</time></a><div role='button'>3 likes</div></div>"
           "<div style='height:200px'></div></div></div>",
       "https://www.instagram.com/reels/1/");
  define_script();
  // An expression over the reader `r` and the item of the first video.
  auto reader = [this](const std::string& expression) {
    return js("(() => { const r = corvantelMediaSites()[2]; const item = r.root(document.getElementById('v1')); return " +
              expression + "; })()");
  };
  EXPECT_EQ(reader("item.id"), "item");
  auto info = json::parse(reader("JSON.stringify(r.info(item))"));
  EXPECT_EQ(info["caption"], "Sunset at the pier") << "the trailing … more is cut; Following is no caption";
  EXPECT_EQ(info["handle"], "@maker.one");
  EXPECT_EQ(info["music"], "Song title");
  EXPECT_EQ(info["avatar"], "https://cdn.example/face.jpg");
  EXPECT_EQ(reader("r.likeCount(item)"), "1,204");
  EXPECT_EQ(reader("r.commentCount(item)"), "88");
  EXPECT_EQ(reader("r.liked(item)"), "true") << "a red heart";
  js("document.getElementById('heart').style.color = 'rgb(38, 38, 38)'; true");
  EXPECT_EQ(reader("r.liked(item)"), "false");
  js("document.getElementById('heart').setAttribute('aria-label', 'Unlike'); true");
  EXPECT_EQ(reader("r.liked(item)"), "true");

  auto comments = json::parse(reader("JSON.stringify(r.comments(r.commentList()))"));
  ASSERT_EQ(comments.size(), 2u);
  EXPECT_EQ(comments[0], (json{{"author", "ann"}, {"text", "so nice"}, {"likes", "12"},
                               {"avatar", "https://cdn.example/ann.jpg"}}));
  EXPECT_EQ(comments[1]["likes"], "3");

  // The trailing "… more" is the last child's text, whatever the child.
  struct Caption {
    std::string markup, caption;
  };
  for (const auto& c : {Caption{"<div dir='auto'>Sunset <b>… more</b></div>", "Sunset"},
                        Caption{"<div dir='auto'><span>Sunset</span>… more</div>", "Sunset"},
                        Caption{"<h1>Dawn<span>...</span></h1>", "Dawn"},
                        Caption{"<div dir='auto'>Rain <b>… more</b> </div>", "Rain … more"}}) {
    js("document.body.insertAdjacentHTML('beforeend', `<section id='caption'>" + c.markup + "</section>`); true");
    EXPECT_EQ(reader("r.info(document.getElementById('caption')).caption"), c.caption) << c.markup;
    js("document.getElementById('caption').remove(); true");
  }
}

// A site's account menu, answered in the page; the requests are kept for the test.
const std::string kYouTubeAccountMenu =
    "<script>window.__asked = []; window.fetch = (url, options) => { window.__asked.push([url, options]);"
    "  return Promise.resolve(new Response(JSON.stringify({actions: [{openPopupAction: {popup: {multiPageMenuRenderer:"
    "  {header: {activeAccountHeaderRenderer: {channelHandle: {runs: [{text: '@chan'}, {text: 'nel'}]}}}}}}}]})));};"
    "Object.defineProperty(document, 'cookie', {get() { return 'PREF=1; SAPISID=s3cret'; }});</script>";
const std::string kYouTubeSignedIn =
    kYouTubeAccountMenu +
    "<script>window.ytcfg = {data_: {LOGGED_IN: true, SESSION_INDEX: 2, INNERTUBE_CONTEXT: {c: 1}}};</script>";

TEST_F(MediaRailTest, YouTubeAsksItsAccountMenuOnlyWhenSignedInAndOncePerPageLoad) {
  load(kYouTubeAccountMenu + "<script>window.ytcfg = {data_: {LOGGED_IN: false}};</script>",
       "https://www.youtube.com/shorts/1");
  rail(true, false);
  ASSERT_TRUE(wait_js("document.documentElement.getAttribute('data-corvantel-account') === ''"));
  EXPECT_EQ(js("window.__asked.length"), "0") << "signed out: no request";

  load(kYouTubeSignedIn, "https://www.youtube.com/shorts/1");
  js("window.__written = 0; new MutationObserver(r => window.__written += r.length)"
     ".observe(document.documentElement, {attributeFilter: ['data-corvantel-account']}); true");
  rail(true, false);
  ASSERT_TRUE(wait_js("document.documentElement.getAttribute('data-corvantel-account') === '@channel'"));
  rail(true, false);
  for (int written = 2; written <= 4; ++written) {
    js("document.dispatchEvent(new Event('visibilitychange')); true");
    ASSERT_TRUE(wait_js("window.__written >= " + std::to_string(written))) << "read again when the page shows";
  }
  EXPECT_EQ(js("window.__asked.length"), "1") << "asked once per page load";
  auto request = json::parse(js("JSON.stringify(window.__asked[0])"));
  EXPECT_EQ(request[0], "https://www.youtube.com/youtubei/v1/account/account_menu?prettyPrint=false");
  EXPECT_EQ(request[1]["method"], "POST");
  EXPECT_EQ(request[1]["credentials"], "include");
  EXPECT_EQ(request[1]["headers"]["x-goog-authuser"], "2");
  EXPECT_EQ(request[1]["headers"]["x-origin"], "https://www.youtube.com");
  EXPECT_EQ(json::parse(request[1]["body"].get<std::string>()), (json{{"context", {{"c", 1}}}}));
  // SAPISIDHASH {seconds}_{sha1("{seconds} {secret} {origin}")}: checked against the page's own digest.
  const std::string authorization = request[1]["headers"]["authorization"];
  ASSERT_TRUE(authorization.starts_with("SAPISIDHASH "));
  const std::string seconds = authorization.substr(12, authorization.find('_') - 12);
  js("crypto.subtle.digest('SHA-1', new TextEncoder().encode('" + seconds +
     " s3cret https://www.youtube.com')).then(d => window.__expected = [...new Uint8Array(d)]"
     ".map(b => b.toString(16).padStart(2, '0')).join('')); true");
  ASSERT_TRUE(wait_js("typeof window.__expected === 'string'"));
  const std::string expected = js("window.__expected");
  EXPECT_EQ(authorization, "SAPISIDHASH " + seconds + "_" + expected);
}

TEST_F(MediaRailTest, AccountHandlesAreReadOnceAndCutTo80Characters) {
  const std::string name(100, 'a');
  load("<a data-testid='AppTabBar_Profile_Link' href='/" + name + "'>me</a>", "https://x.com/home");
  rail(true, false);
  ASSERT_TRUE(wait_js("document.documentElement.hasAttribute('data-corvantel-account')"));
  EXPECT_EQ(js("document.documentElement.getAttribute('data-corvantel-account')"), "@" + name.substr(0, 79));

  load("<a data-testid='AppTabBar_Profile_Link' href='/a/b'>me</a>", "https://x.com/home");
  rail(true, false);
  ASSERT_TRUE(wait_js("document.documentElement.hasAttribute('data-corvantel-account')"));
  EXPECT_EQ(js("document.documentElement.getAttribute('data-corvantel-account')"), "") << "a second slash: no handle";

  load("<script id='__UNIVERSAL_DATA_FOR_REHYDRATION__' type='application/json'>"
       R"({"__DEFAULT_SCOPE__":{"webapp.app-context":{"user":{"uniqueId":"tok"}}}})"
       "</script>",
       "https://www.tiktok.com/");
  rail(true, false);
  ASSERT_TRUE(wait_js("document.documentElement.getAttribute('data-corvantel-account') === '@tok'"));

  load("<script type='application/json'>[\"PolarisViewer\",[],{\"data\":{\"id\":\"1\",\"username\":\"in.sta_gram\"}}]"
       "</script>",
       "https://www.instagram.com/");
  rail(true, false);
  ASSERT_TRUE(wait_js("document.documentElement.getAttribute('data-corvantel-account') === '@in.sta_gram'"));
}

TEST_F(MediaRailTest, AccountReadersTakeWhatEachSitesPageSaysAndNothingElse) {
  struct Case {
    std::string what, base, body, account;
  };
  const std::vector<Case> cases = {
      {"Threads: the first viewer's username", "https://www.threads.net/",
       R"(<script type='application/json'>{"a":{"viewer":{"id":"1","username":"first.one"}},)"
       R"("b":{"viewer":{"username":"second"}}}</script>)",
       "@first.one"},
      {"Threads: a username after a nested object is not the viewer's, nor is a later viewer's",
       "https://www.threads.net/",
       R"(<script type='application/json'>{"viewer":{"friend":{"username":"pal"},"username":"late"},)"
       R"("next":{"viewer":{"username":"other"}}}</script>)",
       ""},
      {"Threads: the value is read as JSON", "https://www.threads.com/",
       R"(<script type='application/json'>{"viewer":{"username":"th\u0065o"}}</script>)", "@theo"},
      {"Instagram: the xdt_viewer value is read as JSON, before any link", "https://www.instagram.com/",
       R"(<script type='application/json'>{"xdt_viewer":{"user":{"username":"in\u005fsta"}}}</script>)"
       "<a href='/someone/'><img src='https://cdn.example/a.jpg'></a>",
       "@in_sta"},
      {"Instagram: an image in a profile's address alone, its name of letters, digits, underscores and dots",
       "https://www.instagram.com/",
       "<a href='/first/'>no image</a><a href='/explore/tags/x/'><img></a><a href='/some.one/reels/'><img></a>"
       "<a href='/caf%C3%A9/'><img></a><a href='/a-b/'><img></a>"
       "<a href='/some.one/'><img src='https://cdn.example/a.jpg'></a>",
       "@some.one"},
      {"X: the account switcher's avatar when the profile link has a second slash", "https://x.com/home",
       "<a data-testid='AppTabBar_Profile_Link' href='/a/b'>me</a><div data-testid='SideNav_AccountSwitcher_Button'>"
       "<div data-testid='UserAvatar-Container-some_one'></div></div>",
       "@some_one"},
      {"X: an avatar's test id of other characters", "https://x.com/home",
       "<div data-testid='SideNav_AccountSwitcher_Button'><div data-testid='UserAvatar-Container-a-b'></div></div>",
       ""},
      {"TikTok: the profile link's name as written", "https://www.tiktok.com/",
       "<a data-e2e='nav-profile' href='/@caf%C3%A9/'>me</a>", "@caf%C3%A9"},
  };
  for (const auto& c : cases) {
    load(c.body, c.base);
    rail(true, false);
    ASSERT_TRUE(wait_js("document.documentElement.hasAttribute('data-corvantel-account')")) << c.what;
    EXPECT_EQ(js("document.documentElement.getAttribute('data-corvantel-account')"), c.account) << c.what;
  }
}

TEST_F(MediaRailTest, TheScriptLeavesOnlyItsOwnNamesInThePage) {
  load(kYouTubeSignedIn + kShorts, "https://www.youtube.com/shorts/abc");
  // Every name of the window before the script runs; the page's shims name theirs now.
  js("window.__plays = window.__plays || 0; window.__shadow = null; window.__before = null;"
     "window.__before = new Set(Object.getOwnPropertyNames(window)); true");
  const std::string added =
      "Object.getOwnPropertyNames(window).filter(n => !window.__before.has(n)).sort().join()";
  rail(true, true);
  ASSERT_TRUE(wait_js("document.documentElement.getAttribute('data-corvantel-account') === '@channel'"));
  ASSERT_TRUE(wait_js("window.__shadow.querySelector('.like b').textContent === '1.2K'")) << "the site is read";
  rail(true, true, false, json{{"keep", "Weiter"}});
  EXPECT_EQ(shadow(".keep"), "Weiter") << "evaluated again in the same page";
  EXPECT_EQ(js(added),
            "__corvantelMedia,__corvantelMediaAccount,corvantelMedia,corvantelMediaAccount,corvantelMediaSites");
  EXPECT_EQ(js("Object.getOwnPropertyNames(window.__corvantelMedia).sort().join()"),
            "closeComments,focus,front,hold,inSight,playing,redraw,refreshComments,say,setFocus,show,sound,way");
  EXPECT_EQ(js("Object.getOwnPropertyNames(document.getElementById('v1')).filter(n => n !== '__on').join()"), "muted")
      << "the sound guard alone on the site's video";
}

// The cookie store of a real tab, read and changed through the window shell from a command's
// thread while the main loop runs.
TEST(MediaCookies, AreReadForAnAddressAndDeletedThroughTheTabsStore) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  platform::bind_main_thread();
  platform::reopen_main_queue_for_tests();
  platform::GtkWindowShell shell;
  platform::WindowSpec spec;
  spec.label = "main";
  spec.title = "Cookies";
  spec.url = "about:blank";
  ASSERT_TRUE(shell.create_window(spec));
  platform::ChildWebviewSpec tab;
  tab.label = "browser-main-0000000000000000-1";
  tab.url = "about:blank";
  tab.width = 100;
  tab.height = 100;
  ASSERT_TRUE(shell.add_child_webview("main", tab));

  WebKitCookieManager* manager = webkit_website_data_manager_get_cookie_manager(
      webkit_web_view_get_website_data_manager(shell.child_webview_widget(tab.label)));
  int added = 0;
  for (auto [name, domain] : {std::pair{"sid", ".site.test"}, {"pref", "m.site.test"}, {"sid", "other.test"}}) {
    SoupCookie* cookie = soup_cookie_new(name, "v", domain, "/", 3600);
    webkit_cookie_manager_add_cookie(manager, cookie, nullptr,
                                     +[](GObject*, GAsyncResult*, gpointer d) { ++*static_cast<int*>(d); }, &added);
    soup_cookie_free(cookie);
  }
  ASSERT_TRUE(test::pump_until([&] { return added == 3; }, 20s));

  // Reads wait for the main thread, so they run on a thread of their own while it pumps.
  auto off_main = [](auto body) {
    bool done = false;
    std::thread worker([&] {
      body();
      platform::run_on_main([&] { done = true; });
    });
    EXPECT_TRUE(test::pump_until([&] { return done; }, 30s));
    worker.join();
  };
  auto names = [](const std::vector<platform::Cookie>& cookies) {
    std::vector<std::string> out;
    for (const auto& c : cookies) out.push_back(c.name + "@" + c.domain.value_or(""));
    std::sort(out.begin(), out.end());
    return out;
  };

  std::vector<platform::Cookie> sent, all, after;
  off_main([&] {
    sent = shell.child_cookies_for(tab.label, "https://www.site.test/").value_or(std::vector<platform::Cookie>{});
    all = shell.child_cookies(tab.label).value_or(std::vector<platform::Cookie>{});
  });
  EXPECT_EQ(names(sent), (std::vector<std::string>{"sid@.site.test"}));
  EXPECT_EQ(names(all), (std::vector<std::string>{"pref@m.site.test", "sid@.site.test", "sid@other.test"}));

  for (const auto& cookie : all) {
    if (cookie.domain != "other.test") {
      ASSERT_TRUE(shell.delete_child_cookie(tab.label, cookie));
    }
  }
  ASSERT_TRUE(test::pump_until(
      [&] {
        off_main([&] { after = shell.child_cookies(tab.label).value_or(std::vector<platform::Cookie>{}); });
        return after.size() == 1;
      },
      20s));
  EXPECT_EQ(names(after), (std::vector<std::string>{"sid@other.test"}));
  EXPECT_EQ(shell.child_cookies(tab.label).error(), "cookies are read off the main thread");
  EXPECT_FALSE(shell.child_cookies("browser-main-0000000000000000-9"));
  shell.destroy("main");
}

}  // namespace
}  // namespace corvantel::browser
