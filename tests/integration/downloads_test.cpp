// Downloads of an app page as the program wires them: a real WebKit window on a page served from
// 127.0.0.1, its download hook and `download_open` behind the real IPC bridge and dispatcher;
// only the launcher and the file manager are the test's.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/command_wiring.hpp"
#include "app/drop_download_wiring.hpp"
#include "platform/gtk_window_shell.hpp"
#include "platform/ipc_bridge.hpp"
#include "platform/main_thread.hpp"
#include "platform/page_api.hpp"
#include "platform/task_pool.hpp"
#include "platform/url.hpp"
#include "support/display.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_home.hpp"
#include "support/webview.hpp"

namespace corvantel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kPage = R"(<!doctype html>
<title>downloads</title>
<a id="report" href="/files/report">report</a>
<script>
  window.reports = [];
  addEventListener('corvantel:download', e => reports.push(e.detail));
  window.open_download = path => {
    window.opened = undefined;
    window.corvantelShell.invoke('download_open', {path})
        .then(value => { window.opened = {value}; }, error => { window.opened = {error: String(error)}; });
  };
</script>)";

// What the page's download_open handed on; the command runs on the task pool.
struct Openers {
  std::mutex mutex;
  std::vector<std::string> opened;
  std::vector<std::string> revealed;
};

class DownloadsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    platform::bind_main_thread();
    shell_ = new platform::GtkWindowShell();
    commands_ = new core::CommandServices();
    platform::install_ipc_bridge(*shell_, core::bridge_config(*commands_, [](auto&&...) -> Result<void> { return {}; }));
  }

  void SetUp() override {
    home.apply();
    server.serve("/page.html", {"text/html", kPage});
    server.serve("/files/report", {"application/octet-stream", "quarterly numbers",
                                   {{"Content-Disposition", "attachment; filename=\"report.txt\""}}});
    auto& c = *commands_;
    c = {};
    c.webview_url = [](const std::string& label) { return shell_->webview_url(label); };
    c.run_task = [](std::function<void()> task) { platform::run_task(std::move(task)); };
    c.hosts_registered = [] { return true; };
    c.is_host_origin = [this](const std::string& url) { return platform::same_origin(url, server.url("/")); };
    desktop::FileOpeners fakes{[this](const std::string& path) -> Result<void> {
                                 std::lock_guard lock(openers.mutex);
                                 openers.opened.push_back(path);
                                 return {};
                               },
                               [this](const std::string& path) -> Result<void> {
                                 std::lock_guard lock(openers.mutex);
                                 openers.revealed.push_back(path);
                                 return {};
                               }};
    wire_downloads(*shell_, saved, fakes, handlers, c);

    platform::WindowSpec spec;
    spec.label = "main";
    spec.title = "downloads";
    spec.url = server.url("/page.html");
    spec.init_scripts = {platform::page_api_script()};
    spec.on_load = [this](const std::string&, platform::LoadEvent event, const std::string&) {
      if (event == platform::LoadEvent::Finished) loaded = true;
    };
    add_webview_handlers(spec, handlers);
    ASSERT_TRUE(shell_->create_window(spec));
    ASSERT_TRUE(test::pump_until([&] { return loaded; }, 30s));
  }

  void TearDown() override {
    shell_->close("main");
    test::pump_until([] { return !shell_->has_window("main"); }, 10s);
  }

  json page(const std::string& expression) {
    auto result = test::evaluate_script(shell_->webview_widget("main"), "JSON.stringify(" + expression + ") ?? 'null'");
    return result.ok ? json::parse(result.value) : json("script failed: " + result.value);
  }

  // download_open called by the page, and its answer.
  json open_from_page(const std::string& path) {
    page("open_download(" + json(path).dump() + "), 0");
    test::pump_until([&] { return !page("window.opened ?? null").is_null(); }, 20s);
    return page("window.opened ?? null");
  }

  json download_report() {
    const std::size_t before = page("reports").size();
    page("document.getElementById('report').click(), 0");
    test::pump_until([&] { return page("reports").size() > before; }, 20s);
    json reports = page("reports");
    return reports.size() > before ? reports.back() : json();
  }

  static platform::GtkWindowShell* shell_;
  static core::CommandServices* commands_;
  test::TempHome home;
  test::LoopbackServer server;
  desktop::Saved saved;
  Openers openers;
  WebviewHandlers handlers;
  bool loaded = false;
};

platform::GtkWindowShell* DownloadsTest::shell_ = nullptr;
core::CommandServices* DownloadsTest::commands_ = nullptr;

TEST_F(DownloadsTest, ADownloadLandsInDownloadsThePageHearsItAndCanOpenIt) {
  const auto folder = home.home() / "Downloads";
  const std::string first = (folder / "report.txt").string();
  EXPECT_EQ(download_report(), (json{{"name", "report.txt"}, {"path", first}, {"success", true}}));
  EXPECT_EQ(test::read_file(first), "quarterly numbers");

  EXPECT_EQ(open_from_page(first), (json{{"value", nullptr}}));
  {
    std::lock_guard lock(openers.mutex);
    EXPECT_EQ(openers.opened, std::vector<std::string>{first});
  }

  // The same name again is not overwritten: the second file gets a number.
  const std::string second = (folder / "report (1).txt").string();
  EXPECT_EQ(download_report(), (json{{"name", "report (1).txt"}, {"path", second}, {"success", true}}));
  EXPECT_EQ(test::read_file(second), "quarterly numbers");
  EXPECT_EQ(saved.files(), (std::deque<std::string>{first, second}));

  // A file that is there but was not downloaded by the shell is refused.
  test::write_file(folder / "planted.txt", "x");
  EXPECT_EQ(open_from_page((folder / "planted.txt").string()), (json{{"error", "Not a file downloaded here"}}));
  std::lock_guard lock(openers.mutex);
  EXPECT_EQ(openers.opened.size(), 1u);
  EXPECT_TRUE(openers.revealed.empty());
}

}  // namespace
}  // namespace corvantel
