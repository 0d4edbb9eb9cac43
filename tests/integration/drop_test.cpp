// Files dropped onto a real window from another program. The drag is a real X drag and drop
// between two processes: the drag_source fixture offers the file as "text/uri-list" and xdotool
// moves the pointer and the button, so the webview's own GTK signals see what a file manager's
// drop gives them. The last test drops onto the real program.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/drop_download_wiring.hpp"
#include "platform/gtk_window_shell.hpp"
#include "platform/main_thread.hpp"
#include "platform/task_pool.hpp"
#include "platform/threads.hpp"
#include "support/display.hpp"
#include "support/loopback_server.hpp"
#include "support/process.hpp"
#include "support/program_fixture.hpp"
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

enum class DragEnd { Drop, Away };

// Waits for a condition the way the test must: pumping its own loop when its own window is the
// drop target, polling when another program's is.
using Wait = std::function<bool(const std::function<bool()>& done, std::chrono::milliseconds timeout)>;

// Runs xdotool with the main loop paused, as a user's hand does not wait for the program.
void xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  ASSERT_EQ(test::run_process(argv).status.code, 0);
}

// One file dragged from another program (the drag source, at the screen's top-left corner) to
// the screen point (x, y), then dropped there or taken back out; returns once the drag has ended.
// `heard` counts what the target page has heard of drags: the drag goes on once the page has seen
// it come in.
void drag_from_another_program(const std::filesystem::path& file, int x, int y, DragEnd end, const Wait& wait,
                               const std::function<std::size_t()>& heard) {
  const std::size_t heard_before = heard();
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  test::TestProcess source({CORVANTEL_DRAG_SOURCE, "0", "0", uri});
  g_free(uri);
  const auto said = [&](const std::string& line) {
    return wait([&] { return source.stdout_text().find(line + "\n") != std::string::npos; }, 20s);
  };
  ASSERT_TRUE(said("shown")) << source.stderr_text();
  xdotool({"mousemove", "100", "100", "mousedown", "1", "mousemove", "120", "120", "mousemove", "140", "140"});
  ASSERT_TRUE(said("drag-begin")) << source.stderr_text();
  xdotool({"mousemove", std::to_string(x), std::to_string(y)});
  ASSERT_TRUE(wait([&] { return heard() > heard_before; }, 20s)) << "the drag came in";
  xdotool({"mousemove", std::to_string(x + 20), std::to_string(y + 10)});
  ASSERT_TRUE(said("action copy")) << "the window accepts the files";
  if (end == DragEnd::Away) xdotool({"mousemove", "100", "100"});
  xdotool({"mouseup", "1"});
  ASSERT_TRUE(said("drag-end"));
}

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

  // One file dragged from another program over the page at `x` (from the window's left edge),
  // then dropped there or taken back out. Returns once the drag has ended.
  void drag_file(const std::filesystem::path& file, DragEnd end, int x = 50) {
    drag_from_another_program(file, kWindowX + x, kWindowY + 60, end, test::pump_until,
                              [&] { return page("order").size(); });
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

// A test that fails half-way leaves its busy pool while the workers still wait in it. Every worker
// must come out of that wait, none caught on a lock that is gone, so the next test has them all.
TEST_F(DropTest, ABusyTaskPoolLeftWhileItsWorkersWaitLetsEveryWorkerGo) {
  struct Meeting {
    std::mutex lock;
    std::condition_variable changed;
    int arrived = 0;
    bool over = false;
  };
  // Where each worker is as the pool goes decides whether a wrong one catches it: a few rounds.
  for (int round = 1; round <= 5; ++round) {
    std::make_unique<BusyTaskPool>().reset();
    // Every worker at once, each waiting at the meeting until the test ends it.
    auto meeting = std::make_shared<Meeting>();
    for (int i = 0; i < platform::kTaskPoolThreads; ++i) {
      platform::run_task([meeting] {
        std::unique_lock guard(meeting->lock);
        ++meeting->arrived;
        meeting->changed.wait(guard, [&] { return meeting->over; });
      });
    }
    const auto arrived = [&] {
      std::lock_guard guard(meeting->lock);
      return meeting->arrived;
    };
    const bool all_free = test::wait_until([&] { return arrived() == platform::kTaskPoolThreads; }, 20s);
    {
      std::lock_guard guard(meeting->lock);
      meeting->over = true;
      meeting->changed.notify_all();
    }
    ASSERT_TRUE(all_free) << arrived() << " of the pool's " << platform::kTaskPoolThreads
                          << " workers are free after round " << round;
  }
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

// The real program with the test's thread failure preloaded: while the file `no_threads` exists,
// no thread with the stack of the shell's own workers can start.
class DropProgram : public test::ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    tree.plan("driver\nserve\nsay App: http://127.0.0.1:{port}/\nwait\n");
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    // A preloaded library comes before the sanitizer's runtime, which it would otherwise refuse.
    env["ASAN_OPTIONS"] = asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0";
    env["LD_PRELOAD"] = CORVANTEL_THREAD_FAILURE;
    env["CORVANTEL_TEST_FAIL_THREAD_STACK"] = std::to_string(platform::kWorkerStackBytes);
    env["CORVANTEL_TEST_FAIL_THREAD_WHILE"] = no_threads.string();
    start_shell({tree.folder("project").string()});
    const json ready = page(R"(
      window.heard = [];
      addEventListener('corvantel:drag', e => heard.push({drag: e.detail}));
      addEventListener('corvantel:drop', e => heard.push({drop: e.detail}));
      return true;)");
    ASSERT_EQ(ready, json({{"ok", true}, {"value", true}})) << shell->stderr_text();
  }

  json heard() { return page("return window.heard;").value("value", json::array()); }

  // Waits for `done`, but not a moment longer once the program has ended.
  Wait while_it_lives() {
    return [this](const std::function<bool()>& done, std::chrono::milliseconds timeout) {
      const auto ended = [&] { return shell->wait_for_exit(0ms).has_value(); };
      return test::wait_until([&] { return done() || ended(); }, timeout) && !ended();
    };
  }

  // The middle of the program's window on the screen, right of the drag source's corner.
  std::optional<std::pair<int, int>> window_middle() {
    std::vector<std::string> windows;
    if (!test::wait_until([&] { return (windows = test::visible_windows_of(shell->pid())).size() == 1; }, 30s)) {
      return std::nullopt;
    }
    const auto geometry = test::run_process({"xdotool", "getwindowgeometry", "--shell", windows[0]}).out;
    auto value = [&](const std::string& key) {
      const auto at = geometry.find(key + "=");
      return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + key.size() + 1);
    };
    const int x = value("X") + value("WIDTH") / 2;
    const int y = value("Y") + value("HEIGHT") / 2;
    if (x <= 250 || y < 0) return std::nullopt;
    return std::pair{x, y};
  }

  std::filesystem::path no_threads = home.root() / "no-threads";
};

TEST_F(DropProgram, ADropNoThreadCanReadArrivesUnreadAndTheNextDropIsRead) {
  const auto notes = home.root() / "notes.txt";
  test::write_file(notes, "notes");
  const auto middle = window_middle();
  ASSERT_TRUE(middle) << "the program's window is not on the screen";
  const auto count = [&] { return heard().size(); };

  test::write_file(no_threads, "");
  ASSERT_NO_FATAL_FAILURE(
      drag_from_another_program(notes, middle->first, middle->second, DragEnd::Drop, while_it_lives(), count))
      << shell->stderr_text();
  ASSERT_TRUE(while_it_lives()([&] { return count() >= 3; }, 20s)) << shell->stderr_text();
  EXPECT_EQ(heard(), json::parse(R"([{"drag":true},{"drag":false},{"drop":{"images":[],"paths":[
    {"folder":false,"path":")" + notes.string() + R"("}]}}])"));
  EXPECT_NE(shell->stderr_text().find("no thread could be started to read a drop"), std::string::npos)
      << shell->stderr_text();

  std::filesystem::remove(no_threads);
  ASSERT_NO_FATAL_FAILURE(
      drag_from_another_program(notes, middle->first, middle->second, DragEnd::Drop, while_it_lives(), count))
      << shell->stderr_text();
  ASSERT_TRUE(while_it_lives()([&] { return count() >= 6; }, 20s)) << shell->stderr_text();
  const json later = heard();
  EXPECT_EQ(later[5], json::parse(R"({"drop":{"images":[],"paths":[{"dataUrl":"data:text/plain;base64,bm90ZXM=",
    "folder":false,"name":"notes.txt","path":")" + notes.string() + R"("}]}})"))
      << later.dump();
  EXPECT_FALSE(shell->wait_for_exit(0ms)) << shell->stderr_text();
}

}  // namespace
}  // namespace corvantel
