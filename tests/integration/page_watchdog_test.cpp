// The heartbeat script and the watchdog with real WebKit windows: a page that stops drawing (its
// animation frames stubbed out) is reloaded once, a page that keeps drawing never is. The page
// API is a small stand-in that hands each call to the test through a script message handler,
// so the beats reach the same records the command fills.

#include "hosts/page_alive.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/gtk_window_shell.hpp"
#include "platform/main_thread.hpp"
#include "platform/web_context.hpp"
#include "support/display.hpp"
#include "support/temp_home.hpp"

namespace corvantel::hosts {
namespace {

using namespace std::chrono_literals;

constexpr const char* kScheme = "corvantel-beattest";

// The page stops drawing a little after its first beats, but only before it was reloaded.
constexpr const char* kStallingPage = R"(<!doctype html><title>stalls</title><p>stalls</p><script>
if (location.search !== '?reloaded') {
  setTimeout(function () { window.requestAnimationFrame = function () { return 0; }; }, 600);
}
</script>)";
constexpr const char* kDrawingPage = "<!doctype html><title>draws</title><p>draws</p>";

constexpr const char* kPageApiStandIn = R"((function () {
  window.corvantelShell = { invoke: function (command, args) {
    window.webkit.messageHandlers.corvantelCall.postMessage(JSON.stringify({ command: command, args: args }));
    return Promise.resolve(null);
  } };
})();)";

const PageWatchdogTimings kTimings{.beat_interval = 250ms, .scan_interval = 250ms, .stall_limit = 2s};

class PageWatchdogWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    platform::bind_main_thread();
    platform::register_scheme(kScheme, [](const platform::SchemeRequest& request) -> platform::SchemeResponse {
      if (request.path == "/stall.html") return {200, "text/html", kStallingPage, {}};
      if (request.path == "/draw.html") return {200, "text/html", kDrawingPage, {}};
      return {404, "text/plain", "missing", {}};
    });
    static platform::GtkWindowShell shell;
    shell_ = &shell;
  }

  void TearDown() override {
    if (watchdog_) {
      watchdog_->request_stop();
      // The watchdog may be waiting for the main thread: keep it turning until the thread is out.
      test::pump_until([this] { return watchdog_done_.load(); }, 10s);
      watchdog_->join();
    }
    for (const auto& label : shell_->window_labels()) shell_->close(label);
    test::pump_until([] { return shell_->window_labels().empty(); }, 10s);
  }

  static void on_call(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<PageWatchdogWindowTest*>(data);
    char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    auto call = nlohmann::json::parse(text, nullptr, false);
    g_free(text);
    if (call.is_discarded() || call["command"] != "page_alive") return;
    ++self->beats_;
    page_alive(self->alive_, "main", call["args"]["visible"].get<bool>());
  }

  // The main window as the shell builds it: the page API, the heartbeat, the load handler.
  void open_main(const std::string& page) {
    platform::WindowSpec spec;
    spec.label = "main";
    spec.title = "main";
    spec.url = std::string(kScheme) + "://localhost/" + page;
    spec.init_scripts = {kPageApiStandIn, heartbeat_script(kTimings.beat_interval)};
    spec.on_load = [this](const std::string& label, platform::LoadEvent event, const std::string& url) {
      on_page_load(alive_, label);
      if (event == platform::LoadEvent::Finished) loads_.push_back(url);
    };
    ASSERT_TRUE(shell_->create_window(spec));
    auto* manager = webkit_web_view_get_user_content_manager(shell_->webview_widget("main"));
    g_signal_connect(manager, "script-message-received::corvantelCall", G_CALLBACK(on_call), this);
    ASSERT_TRUE(webkit_user_content_manager_register_script_message_handler(manager, "corvantelCall"));
    ASSERT_TRUE(test::pump_until([this] { return !loads_.empty(); }, 30s));
  }

  void start_watchdog() {
    services_.shell = shell_;
    services_.reload_address = [](const std::string&) {
      return std::optional<std::string>(std::string(kScheme) + "://localhost/stall.html?reloaded");
    };
    services_.log_folder = [this] { return std::optional(tree_.root()); };
    watchdog_.emplace([this](std::stop_token stop) {
      run_page_watchdog(alive_, services_, kTimings, stop);
      watchdog_done_ = true;
    });
  }

  std::optional<PageClock::time_point> last_beat() {
    std::lock_guard lock(alive_.lock);
    auto it = alive_.beats.find("main");
    return it == alive_.beats.end() ? std::nullopt : it->second.last_beat;
  }

  static platform::GtkWindowShell* shell_;
  test::TempHome tree_;
  PageAlive alive_;
  PageWatchdogServices services_;
  std::vector<std::string> loads_;
  int beats_ = 0;
  std::optional<std::jthread> watchdog_;
  std::atomic<bool> watchdog_done_{false};
};

platform::GtkWindowShell* PageWatchdogWindowTest::shell_ = nullptr;

TEST_F(PageWatchdogWindowTest, APageThatStopsDrawingIsReloadedOnceWithTheLineWritten) {
  testing::internal::CaptureStderr();
  open_main("stall.html");
  ASSERT_TRUE(test::pump_until([this] { return beats_ > 0; }, 10s)) << "the page never beat";
  start_watchdog();
  ASSERT_TRUE(test::pump_until([this] { return loads_.size() >= 2; }, 20s)) << "the stalled page was not reloaded";
  EXPECT_EQ(loads_[1], std::string(kScheme) + "://localhost/stall.html?reloaded");

  // Drawing again after the reload: its beats go on and it is not reloaded a second time.
  const int beats_after_reload = beats_;
  ASSERT_TRUE(test::pump_until([&] { return beats_ > beats_after_reload; }, 20s)) << "the reloaded page never beat";
  test::pump_until([] { return false; }, 2 * kTimings.stall_limit);  // a second reload would come within this
  auto printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(loads_.size(), 2u);
  const std::string line = "Window main: its page stopped drawing for 2 s; reloading it\n";
  EXPECT_NE(printed.find(line), std::string::npos) << printed;
  EXPECT_EQ(printed.find(line), printed.rfind(line)) << "one line for one reload";
  EXPECT_EQ(test::read_file(tree_.root() / "main.log"), line);
}

TEST_F(PageWatchdogWindowTest, APageThatKeepsDrawingIsNeverReloaded) {
  open_main("draw.html");
  ASSERT_TRUE(test::pump_until([this] { return beats_ > 0; }, 10s)) << "the page never beat";
  start_watchdog();
  test::pump_until([] { return false; }, 3 * kTimings.stall_limit);
  EXPECT_EQ(loads_.size(), 1u);
  auto beat = last_beat();
  ASSERT_TRUE(beat);
  EXPECT_LT(PageClock::now() - *beat, kTimings.stall_limit) << "its beats kept coming from animation frames";
  EXPECT_FALSE(std::filesystem::exists(tree_.root() / "main.log"));
}

}  // namespace
}  // namespace corvantel::hosts
