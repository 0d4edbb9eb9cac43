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
<script>
  window.reports = [];
  addEventListener('corvantel:download', e => reports.push(e.detail));
  window.fetch_file = href => {
    const link = document.createElement('a');
    link.href = href;
    document.body.append(link);
    link.click();
    link.remove();
  };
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

  // The page's report of a download it started by following a link to `path` on the server.
  json download_report(const std::string& path = "/files/report") {
    const std::size_t before = page("reports").size();
    page("fetch_file(" + json(path).dump() + "), 0");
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

// `count` copies of a three-byte character, as CJK text is in UTF-8.
std::string cjk(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "\xE6\x96\x87";
  return text;
}

std::string percent_encoded(const std::string& text) {
  gchar* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string out = escaped;
  g_free(escaped);
  return out;
}

TEST_F(DownloadsTest, ALongNameIsCutSoTheDownloadSaves) {
  // 85 characters are 255 bytes, the file system's limit; the engine's partial file adds to that.
  server.serve("/files/long", {"application/octet-stream", "long named",
                               {{"Content-Disposition", "attachment; filename*=UTF-8''" + percent_encoded(cjk(85))}}});
  const auto folder = home.home() / "Downloads";
  const std::string first = (folder / cjk(81)).string();
  EXPECT_EQ(download_report("/files/long"), (json{{"name", cjk(81)}, {"path", first}, {"success", true}}));
  EXPECT_EQ(test::read_file(first), "long named");
  // Taken now: the number fits as well.
  const std::string second = (folder / (cjk(80) + " (1)")).string();
  EXPECT_EQ(download_report("/files/long"), (json{{"name", cjk(80) + " (1)"}, {"path", second}, {"success", true}}));
  EXPECT_EQ(test::read_file(second), "long named");
  EXPECT_EQ(saved.files(), (std::deque<std::string>{first, second}));
  EXPECT_EQ(open_from_page(second), (json{{"value", nullptr}}));
}

TEST_F(DownloadsTest, ANameWhosePartialFileIsThereIsTaken) {
  // The engine writes "report.txt.wkdownload" first: a link planted there must not be written
  // through, and a file left there must not be moved aside.
  const auto folder = home.home() / "Downloads";
  const auto target = home.root() / "target";
  test::write_file(target, "kept");
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(target, folder / "report.txt.wkdownload");
  test::write_file(folder / "report (1).txt.wkdownload", "left over");
  const std::string saved_as = (folder / "report (2).txt").string();
  EXPECT_EQ(download_report(), (json{{"name", "report (2).txt"}, {"path", saved_as}, {"success", true}}));
  EXPECT_EQ(test::read_file(saved_as), "quarterly numbers");
  EXPECT_EQ(test::read_file(target), "kept");
  EXPECT_EQ(test::read_file(folder / "report (1).txt.wkdownload"), "left over");
  EXPECT_FALSE(std::filesystem::exists(folder / "report.txt"));
}

TEST_F(DownloadsTest, ASavedFileSwappedForALinkIsNeitherOpenedNorShown) {
  server.serve("/files/bundle", {"application/octet-stream", "bundle",
                                 {{"Content-Disposition", "attachment; filename=\"bundle.7z\""}}});
  const auto folder = home.home() / "Downloads";
  const auto report = folder / "report.txt";
  const auto bundle = folder / "bundle.7z";
  ASSERT_EQ(download_report()["path"], report.string());
  ASSERT_EQ(download_report("/files/bundle")["path"], bundle.string());
  // Untouched, the file manager shows it.
  EXPECT_EQ(open_from_page(bundle.string()), (json{{"value", nullptr}}));

  // The saved file itself, moved out of Downloads and linked back; then a link to another file.
  const auto moved = home.root() / "private" / "report.txt";
  std::filesystem::create_directories(moved.parent_path());
  std::filesystem::rename(report, moved);
  std::filesystem::create_symlink(moved, report);
  EXPECT_EQ(open_from_page(report.string()), (json{{"error", "Not a file downloaded here"}}));
  const auto other = home.root() / "private" / "notes.txt";
  test::write_file(other, "not downloaded");
  std::filesystem::remove(report);
  std::filesystem::create_symlink(other, report);
  EXPECT_EQ(open_from_page(report.string()), (json{{"error", "Not a file downloaded here"}}));
  std::filesystem::remove(bundle);
  std::filesystem::create_symlink("/etc/shadow", bundle);
  EXPECT_EQ(open_from_page(bundle.string()), (json{{"error", "Not a file downloaded here"}}));

  std::lock_guard lock(openers.mutex);
  EXPECT_TRUE(openers.opened.empty());
  EXPECT_EQ(openers.revealed, std::vector<std::string>{bundle.string()}) << "only before the swap";
}

TEST_F(DownloadsTest, ADownloadWithNoPlaceIsLoggedByItsOriginOnly) {
  // Downloads is a file: no folder can be made there.
  test::write_file(home.home() / "Downloads", "");
  server.serve("/files/secret", {"application/octet-stream", "x",
                                 {{"Content-Disposition", "attachment; filename=\"secret.txt\""}}});
  testing::internal::CaptureStderr();
  const json report = download_report("/files/secret?token=s3cret");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(report, (json{{"name", "File"}, {"success", false}}));
  EXPECT_NE(log.find("Could not find a place in the Downloads folder for " + server.url("") + "\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
  EXPECT_EQ(log.find("/files/secret"), std::string::npos) << log;
}

}  // namespace
}  // namespace corvantel
