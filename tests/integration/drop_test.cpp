// Files dropped onto a real window from another program. The drag is a real X drag and drop
// between two processes: the drag_source fixture offers the file as "text/uri-list" and xdotool
// moves the pointer and the button, so the webview's own GTK signals see what a file manager's
// drop gives them.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/drop_download_wiring.hpp"
#include "platform/gtk_window_shell.hpp"
#include "platform/main_thread.hpp"
#include "platform/task_pool.hpp"
#include "support/display.hpp"
#include "support/loopback_server.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"
#include "support/webview.hpp"

namespace corvantel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Records every drag and drop event the page hears, and the page's own drag and drop of an
// element (the drop zone takes any drop WebKit gives it).
constexpr const char* kDropPage = R"(<!doctype html>
<title>drop</title>
<style>body { margin: 0 } div { position: absolute; width: 100px; height: 100px; }</style>
<div id="piece" draggable="true" style="left: 20px; top: 20px; background: #c33"></div>
<div id="zone" style="left: 220px; top: 20px; background: #33c"></div>
<script>
  window.heard = [];
  window.order = [];
  window.pageDrops = [];
  window.pageSteps = [];
  addEventListener('corvantel:drag', e => heard.push({drag: e.detail}));
  addEventListener('corvantel:drop', e => heard.push({drop: e.detail}));
  addEventListener('corvantel:drag', e => order.push('drag ' + e.detail));
  addEventListener('corvantel:drop', e => order.push('drop ' + e.detail.paths.map(p => p.path.split('/').pop())));
  piece.addEventListener('dragstart', e => { pageSteps.push('dragstart'); e.dataTransfer.setData('text/plain', 'piece'); });
  zone.addEventListener('dragover', e => {
    if (!pageSteps.includes('dragover')) pageSteps.push('dragover');
    e.preventDefault();
  });
  zone.addEventListener('drop', e => { e.preventDefault(); pageDrops.push(e.dataTransfer.getData('text/plain')); });
</script>)";

// Where the shell's window sits on the test display; the drag source sits left of it.
constexpr int kWindowX = 400;
constexpr int kWindowY = 0;

class DropTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    platform::bind_main_thread();
  }

  void SetUp() override {
    home.apply();
    server.serve("/page.html", {"text/html", kDropPage});
    wire_drops(shell, drop_services(shell));
    platform::WindowSpec spec;
    spec.label = "main";
    spec.title = "drop target";
    spec.url = server.url("/page.html");
    spec.width = 400;
    spec.height = 300;
    spec.center = false;
    spec.on_load = [this](const std::string&, platform::LoadEvent event, const std::string&) {
      if (event == platform::LoadEvent::Finished) loaded = true;
    };
    ASSERT_TRUE(shell.create_window(spec));
    gtk_window_move(GTK_WINDOW(shell.window_widget("main")), kWindowX, kWindowY);
    ASSERT_TRUE(test::pump_until([&] { return loaded && at_its_place(); }, 30s));
  }

  bool at_its_place() {
    GdkWindow* window = gtk_widget_get_window(shell.window_widget("main"));
    if (window == nullptr) return false;
    int x = 0;
    int y = 0;
    gdk_window_get_origin(window, &x, &y);
    return x == kWindowX && y == kWindowY;
  }

  json page(const std::string& expression) {
    auto result = test::evaluate_script(shell.webview_widget("main"), "JSON.stringify(" + expression + ")");
    return result.ok ? json::parse(result.value) : json();
  }

  // Runs xdotool with the main loop paused, as a user's hand does not wait for the program.
  static void xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(test::run_process(argv).status.code, 0);
  }

  // Pumps this process's loop until the other process has printed `line`.
  static bool heard_from(const test::TestProcess& process, const std::string& line) {
    return test::pump_until([&] { return process.stdout_text().find(line + "\n") != std::string::npos; }, 20s);
  }

  enum class DragEnd { Drop, Away };

  // One file dragged from another program over the page at `x` (from the window's left edge),
  // then dropped there or taken back out. Returns once the drag has ended.
  void drag_file(const std::filesystem::path& file, DragEnd end, int x = 50) {
    const std::size_t heard_before = page("order").size();
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    test::TestProcess source({CORVANTEL_DRAG_SOURCE, "0", "0", uri});
    g_free(uri);
    ASSERT_TRUE(heard_from(source, "shown")) << source.stderr_text();
    xdotool({"mousemove", "100", "100", "mousedown", "1", "mousemove", "120", "120", "mousemove", "140", "140"});
    ASSERT_TRUE(heard_from(source, "drag-begin")) << source.stderr_text();
    xdotool({"mousemove", std::to_string(kWindowX + x), "60"});
    ASSERT_TRUE(test::pump_until([&] { return page("order").size() > heard_before; }, 20s)) << "the drag came in";
    xdotool({"mousemove", std::to_string(kWindowX + x + 20), "70"});
    ASSERT_TRUE(heard_from(source, "action copy")) << "the window accepts the files";
    if (end == DragEnd::Away) xdotool({"mousemove", "100", "100"});
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(heard_from(source, "drag-end"));
  }

  json heard_in_order(const std::vector<std::pair<std::filesystem::path, DragEnd>>& drags);

  test::TempHome home;
  test::LoopbackServer server;
  platform::GtkWindowShell shell;
  bool loaded = false;
};

// Keeps every worker of the task pool waiting until released, as a few long commands (tabs being
// built, a file manager slow to answer) can: a drop must not depend on the pool's timing.
class BusyTaskPool {
 public:
  BusyTaskPool() {
    for (int i = 0; i < platform::kTaskPoolThreads; ++i) {
      platform::run_task([this] {
        std::unique_lock guard(lock_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(guard, [this] { return released_; });
        --waiting_;
        changed_.notify_all();
      });
    }
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return waiting_ == platform::kTaskPoolThreads; });
  }
  // Released workers still wake on this object's lock and read its flag: it goes only once every
  // one of them has left its wait, however the test using it ends.
  ~BusyTaskPool() {
    release();
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return waiting_ == 0; });
  }
  BusyTaskPool(const BusyTaskPool&) = delete;
  BusyTaskPool& operator=(const BusyTaskPool&) = delete;
  void release() {
    std::lock_guard guard(lock_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool released_ = false;
};

TEST_F(DropTest, AFileDroppedFromAnotherProgramReachesThePageOnce) {
  const auto file = home.root() / "notes.txt";
  test::write_file(file, "dropped text");
  // Over the page's own drop zone, which must not see the files.
  ASSERT_NO_FATAL_FAILURE(drag_file(file, DragEnd::Drop, 250));
  ASSERT_TRUE(test::pump_until([&] { return page("heard").size() >= 3; }, 20s)) << page("heard").dump();
  // A second report of the same drop would come from the same events: give it the time to come.
  test::pump_until([] { return false; }, 500ms);

  const json expected = json::parse(R"([{"drag":true},{"drag":false},{"drop":{"images":[],"paths":[
    {"dataUrl":"data:text/plain;base64,ZHJvcHBlZCB0ZXh0","folder":false,"name":"notes.txt","path":")" +
                                    file.string() + R"("}]}}])");
  EXPECT_EQ(page("heard"), expected);
  EXPECT_EQ(page("pageDrops"), json::array()) << "the page's own drop handlers never saw the files";
}

// What the page heard of these drags, in order ("drag true", "drop NAME,…"), made one after
// another while every worker of the task pool is busy.
json DropTest::heard_in_order(const std::vector<std::pair<std::filesystem::path, DragEnd>>& drags) {
  BusyTaskPool busy;
  std::size_t reports = 0;
  for (const auto& [file, end] : drags) {
    drag_file(file, end);
    if (testing::Test::HasFatalFailure()) return nullptr;
    reports += end == DragEnd::Drop ? 3 : 2;
  }
  busy.release();
  EXPECT_TRUE(test::pump_until([&] { return page("order").size() >= reports; }, 20s)) << page("order").dump();
  return page("order");
}

// Two drops in quick succession, the first one slow to read: the page hears each drop after its
// own drag state and before the next drag's, in the order the user made them.
TEST_F(DropTest, TwoQuickDropsReachThePageInTheOrderTheyWereMade) {
  const auto large = home.root() / "large.bin";
  test::write_file(large, std::string(4 * 1024 * 1024, 'x'));
  const auto small = home.root() / "small.txt";
  test::write_file(small, "small");
  json order;
  ASSERT_NO_FATAL_FAILURE(order = heard_in_order({{large, DragEnd::Drop}, {small, DragEnd::Drop}}));
  json drops = json::array();
  for (const auto& heard : order) {
    if (heard.get<std::string>().starts_with("drop")) drops.push_back(heard);
  }
  EXPECT_EQ(drops, json::array({"drop large.bin", "drop small.txt"})) << "the first drop is the first the page hears";
  EXPECT_EQ(order, json::array({"drag true", "drag false", "drop large.bin", "drag true", "drag false",
                                "drop small.txt"}));
}

TEST_F(DropTest, ADropIsNotOvertakenByTheNextDrag) {
  const auto notes = home.root() / "notes.txt";
  test::write_file(notes, "notes");
  json order;
  ASSERT_NO_FATAL_FAILURE(order = heard_in_order({{notes, DragEnd::Drop}, {notes, DragEnd::Away}}));
  EXPECT_EQ(order, json::array({"drag true", "drag false", "drop notes.txt", "drag true", "drag false"}));
}

// A test that fails half-way leaves its busy pool while the workers still wait in it.
TEST_F(DropTest, ABusyTaskPoolLeftWhileItsWorkersWaitLeavesThemNothingFreed) {
  auto busy = std::make_unique<BusyTaskPool>();
  busy.reset();
  auto ran = std::make_shared<std::atomic<int>>(0);
  for (int i = 0; i < platform::kTaskPoolThreads; ++i) platform::run_task([ran] { ++*ran; });
  EXPECT_TRUE(test::wait_until([&] { return *ran == platform::kTaskPoolThreads; }, 20s)) << "every worker is free";
}

TEST_F(DropTest, DragAndDropInsideThePageStaysThePages) {
  // From the piece's middle to the zone's, in screen coordinates, each step once the page has
  // seen the one before.
  xdotool({"mousemove", std::to_string(kWindowX + 70), "70", "mousedown", "1"});
  for (int x = 80; x <= 120 && page("pageSteps").empty(); x += 10) {
    xdotool({"mousemove", std::to_string(kWindowX + x), "70"});
    test::pump_until([&] { return !page("pageSteps").empty(); }, 1s);
  }
  ASSERT_EQ(page("pageSteps"), json::array({"dragstart"}));
  for (int x = 200; x <= 280 && page("pageSteps").size() < 2; x += 10) {
    xdotool({"mousemove", std::to_string(kWindowX + x), "70"});
    test::pump_until([&] { return page("pageSteps").size() >= 2; }, 1s);
  }
  ASSERT_EQ(page("pageSteps"), json::array({"dragstart", "dragover"}));
  xdotool({"mouseup", "1"});
  ASSERT_TRUE(test::pump_until([&] { return page("pageDrops") == json::array({"piece"}); }, 20s))
      << page("pageDrops").dump();
  EXPECT_EQ(page("heard"), json::array());
}

}  // namespace
}  // namespace corvantel
