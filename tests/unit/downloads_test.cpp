// Downloads of the app pages: what is saved, what the page hears, and what download_open does
// with a path, in the order of its checks.

#include "desktop/downloads.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/drop_download_wiring.hpp"
#include "base/path_names.hpp"
#include "core/dispatcher.hpp"
#include "support/fake_window_shell.hpp"
#include "support/temp_home.hpp"

namespace corvantel::desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::DownloadEvent;

TEST(PathNames, ComponentsNamesAndExtensionsAreReadAsTheSystemReadsThem) {
  struct Case {
    const char* path;
    std::optional<std::string> name;
    std::optional<std::string> extension;
  };
  const Case cases[] = {
      {"/d/Report.PDF", "Report.PDF", "PDF"},  {"/d/archive.tar.gz", "archive.tar.gz", "gz"},
      {"/d/.hidden", ".hidden", std::nullopt}, {"/d/.a.b", ".a.b", "b"},
      {"/d/noext", "noext", std::nullopt},     {"/d/trailing.", "trailing.", ""},
      {"/d/x.pdf/", "x.pdf", "pdf"},           {"/d/x.pdf/.", "x.pdf", "pdf"},
      {"/d/..", std::nullopt, std::nullopt},   {"/", std::nullopt, std::nullopt},
      {".", std::nullopt, std::nullopt},       {"a\\b.txt", "a\\b.txt", "txt"},
  };
  for (const auto& c : cases) {
    auto name = last_name(c.path);
    EXPECT_EQ(name, c.name) << c.path;
    std::optional<std::string> extension;
    if (name) {
      if (auto e = name_extension(*name)) extension = std::string(*e);
    }
    EXPECT_EQ(extension, c.extension) << c.path;
  }
}

TEST(PathInList, PathsMatchByteForByteOrComponentByComponent) {
  const std::deque<std::string> saved = {"/home/u/Downloads/a.pdf", "rel/b.txt"};
  struct Case {
    const char* path;
    bool found;
  };
  const Case cases[] = {
      {"/home/u/Downloads/a.pdf", true},  {"/home/u//Downloads/a.pdf", true}, {"/home/u/./Downloads/a.pdf/", true},
      {"//home/u/Downloads/a.pdf", true}, {"rel/b.txt", true},                {"./rel/b.txt", false},
      {"/rel/b.txt", false},              {"/home/u/Downloads/A.pdf", false}, {"/home/u/Downloads/../Downloads/a.pdf", false},
  };
  for (const auto& c : cases) EXPECT_EQ(path_in_list(saved, c.path), c.found) << c.path;
}

TEST(SavedFiles, HoldTheLast64DistinctPathsMostRecentLast) {
  Saved saved;
  for (std::uint64_t i = 0; i < 65; ++i) saved.remember("/d/f" + std::to_string(i), {1, i});
  auto files = saved.files();
  ASSERT_EQ(files.size(), kSavedLimit);
  EXPECT_EQ(files.front(), "/d/f1") << "the 65th pushes the oldest out";
  EXPECT_EQ(files.back(), "/d/f64");
  EXPECT_EQ(saved.find("/d/f0"), std::nullopt);

  // Saved again, written another way, as another file: one entry, moved to the back.
  saved.remember("/d//f1", {1, 100});
  files = saved.files();
  EXPECT_EQ(files.size(), kSavedLimit);
  EXPECT_EQ(files.front(), "/d/f2");
  EXPECT_EQ(files.back(), "/d//f1");
  EXPECT_EQ(saved.find("/d/f1"), (FileIdentity{1, 100}));
}

// The page's reports for sequences of download events, with real files where they end.
struct PageOfMain {
  test::FakeWindowShell shell;
  PendingDownloads pending;
  Saved saved;

  PageOfMain() { shell.add_window("main", "http://127.0.0.1:4000/"); }
  void requested(const std::string& url, const std::string& destination) {
    handle_download_event(pending, {DownloadEvent::Kind::Requested, url, destination, false}, saved, shell, "main");
  }
  void finished(const std::string& url, std::optional<std::string> path, bool success) {
    handle_download_event(pending, {DownloadEvent::Kind::Finished, url, std::move(path), success}, saved, shell, "main");
  }
  std::vector<json> reports() const {
    std::vector<json> out;
    const std::string prefix = "window.dispatchEvent(new CustomEvent('corvantel:download', { detail: ";
    for (const auto& script : shell.texts("eval", "main")) {
      EXPECT_TRUE(script.starts_with(prefix)) << script;
      out.push_back(json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 4)));
    }
    return out;
  }
};

TEST(DownloadReports, EveryEndIsReportedAndOnlySuccessesWithARegularFileAreSaved) {
  test::TempHome home;
  const fs::path dl = home.root() / "dl";
  const auto at = [&](const std::string& name) { return (dl / name).string(); };
  fs::create_directories(dl);
  for (const char* name : {"a.pdf", "a (1).pdf", "x.bin", "1.pdf", "2.pdf"}) test::write_file(dl / name, "x");
  fs::create_symlink(dl / "a.pdf", dl / "link.pdf");
  fs::create_directories(dl / "folder.pdf");

  struct Step {
    enum { Request, Finish } what;
    std::string url;
    std::optional<std::string> path;
    bool success = true;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<json> reports;
    std::deque<std::string> saved;
  };
  const std::string a = "http://127.0.0.1/a";
  const auto report = [&](const std::string& name, bool success) {
    return json{{"name", name}, {"path", at(name)}, {"success", success}};
  };
  const Case cases[] = {
      {"a finished download reports and saves its file",
       {{Step::Request, a, at("a.pdf")}, {Step::Finish, a, at("a.pdf")}},
       {report("a.pdf", true)},
       {at("a.pdf")}},
      {"without a path the remembered destination is reported",
       {{Step::Request, a, at("a.pdf")}, {Step::Finish, a, std::nullopt}},
       {report("a.pdf", true)},
       {at("a.pdf")}},
      {"a failure is reported with its path and not saved",
       {{Step::Request, a, at("a.pdf")}, {Step::Finish, a, at("a.pdf"), false}},
       {report("a.pdf", false)},
       {}},
      {"two requests of one address forget the destination",
       {{Step::Request, a, at("a.pdf")}, {Step::Request, a, at("a (1).pdf")}, {Step::Finish, a, std::nullopt},
        {Step::Finish, a, std::nullopt}},
       {{{"name", "File"}, {"success", true}}, {{"name", "File"}, {"success", true}}},
       {}},
      {"an end that was never requested is still reported and saved",
       {{Step::Finish, a, at("x.bin")}},
       {report("x.bin", true)},
       {at("x.bin")}},
      {"the destination is kept for the next request once all ended",
       {{Step::Request, a, at("1.pdf")}, {Step::Finish, a, std::nullopt}, {Step::Request, a, at("2.pdf")},
        {Step::Finish, a, std::nullopt}},
       {report("1.pdf", true), report("2.pdf", true)},
       {at("1.pdf"), at("2.pdf")}},
      // What is there at the end is not the file a download writes: reported, never opened later.
      {"a link where the file should be is not saved",
       {{Step::Finish, a, at("link.pdf")}},
       {report("link.pdf", true)},
       {}},
      {"a folder is not saved", {{Step::Finish, a, at("folder.pdf")}}, {report("folder.pdf", true)}, {}},
      {"nothing there is not saved", {{Step::Finish, a, at("gone.pdf")}}, {report("gone.pdf", true)}, {}},
  };
  for (const auto& c : cases) {
    PageOfMain page;
    for (const auto& s : c.steps) {
      if (s.what == Step::Request) page.requested(s.url, *s.path);
      else page.finished(s.url, s.path, s.success);
    }
    EXPECT_EQ(page.reports(), c.reports) << c.name;
    EXPECT_EQ(page.saved.files(), c.saved) << c.name;
  }
}

TEST(DownloadReports, TheReportIsCompactSortedAndTextEvenForOddBytes) {
  EXPECT_EQ(download_report("/dl/r\xFF.txt", true), "{\"name\":\"r\xEF\xBF\xBD.txt\",\"path\":\"/dl/r\xEF\xBF\xBD.txt\",\"success\":true}");
  EXPECT_EQ(download_report("/", false), R"({"name":"File","path":"/","success":false})");
}

// download_open as the program answers it: the dispatcher's argument reading and caller check,
// then the body with recording openers.
class DownloadOpenTest : public testing::Test {
 protected:
  test::TempHome home;
  fs::path dl = home.root() / "Downloads";
  Saved saved;
  std::vector<std::string> opened, revealed;
  Result<void> open_answer, reveal_answer;
  core::CommandServices commands;
  WebviewHandlers handlers;
  test::FakeWindowShell shell;
  std::string page_url = "http://127.0.0.1:4000/";

  void SetUp() override {
    fs::create_directories(dl);
    FileOpeners openers{[this](const std::string& path) {
                          opened.push_back(path);
                          return open_answer;
                        },
                        [this](const std::string& path) {
                          revealed.push_back(path);
                          return reveal_answer;
                        }};
    wire_downloads(shell, saved, openers, handlers, commands);
    commands.webview_url = [this](const std::string&) { return std::optional<std::string>(page_url); };
    commands.hosts_registered = [] { return true; };
    commands.is_host_origin = [](const std::string& url) { return url.starts_with("http://127.0.0.1:4000/"); };
  }

  fs::path saved_file(const std::string& name) {
    test::write_file(dl / name, "x");
    saved.remember((dl / name).string(), *regular_file_identity((dl / name).string()));
    return dl / name;
  }

  // The call's answer: the value as JSON text, or "error: " and its text.
  std::string call(const json& args) {
    std::string answer = "unanswered";
    core::Invocation inv{"download_open", args, "main", "main",
                         platform::IpcReply([&](bool ok, std::string body) {
                           answer = ok ? body : "error: " + json::parse(body).get<std::string>();
                         })};
    EXPECT_TRUE(core::dispatch_command(inv, commands));
    return answer;
  }
};

TEST_F(DownloadOpenTest, ChecksComeInOrderArgumentCallerSavedThenTheOpener) {
  const auto report = saved_file("Report.PDF");
  EXPECT_TRUE(call(json::object()).starts_with("error: invalid args `path` for command `download_open`"));
  EXPECT_TRUE(call({{"path", 7}}).starts_with("error: invalid args `path`"));
  page_url = "https://elsewhere.example/";
  EXPECT_EQ(call({{"path", report.string()}}), "error: not allowed here");
  page_url = "http://127.0.0.1:4000/app";
  EXPECT_EQ(call({{"path", (dl / "never.pdf").string()}}), "error: Not a file downloaded here");
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(revealed.empty());
  EXPECT_EQ(call({{"path", report.string()}}), "null");
  EXPECT_EQ(opened, std::vector<std::string>{report.string()});
}

TEST_F(DownloadOpenTest, ViewableFilesOpenAsWrittenAndOthersAreShownInTheirFolder) {
  const auto report = saved_file("Report.PDF");
  const auto archive = saved_file("bundle.7z");
  const auto hidden = saved_file(".pdf");
  const std::string doubled = dl.string() + "//Report.PDF";

  EXPECT_EQ(call({{"path", doubled}}), "null");
  EXPECT_EQ(call({{"path", archive.string()}}), "null");
  EXPECT_EQ(call({{"path", (dl / "." / ".pdf").string()}}), "null");
  EXPECT_EQ(opened, std::vector<std::string>{doubled}) << "the launcher gets the text as the page gave it";
  EXPECT_EQ(revealed, (std::vector<std::string>{archive.string(), hidden.string()})) << "canonical paths";
}

TEST_F(DownloadOpenTest, ErrorsOfTheOpenersReachThePage) {
  const auto report = saved_file("report.pdf");
  const auto archive = saved_file("bundle.7z");
  open_answer = fail("Launcher xdg-open failed with exit status: 4");
  EXPECT_EQ(call({{"path", report.string()}}), "error: Launcher xdg-open failed with exit status: 4");
  reveal_answer = fail("The name org.freedesktop.FileManager1 was not provided by any .service files");
  EXPECT_EQ(call({{"path", archive.string()}}),
            "error: The name org.freedesktop.FileManager1 was not provided by any .service files");
  EXPECT_EQ(revealed.size(), 1u);
}

TEST_F(DownloadOpenTest, OnlyTheVeryFileTheDownloadWroteIsOpenedOrShown) {
  const auto outside = home.root() / "elsewhere" / "secret.txt";
  test::write_file(outside, "not a download");
  // Each saved file is then replaced on disk, as another program could.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> replace;
  };
  const Case cases[] = {
      {"a link to a file elsewhere", [&](const fs::path& p) { fs::remove(p); fs::create_symlink(outside, p); }},
      {"a link to a system file", [](const fs::path& p) { fs::remove(p); fs::create_symlink("/etc/shadow", p); }},
      {"a link to itself elsewhere", [&](const fs::path& p) {
         fs::rename(p, outside.parent_path() / p.filename());
         fs::create_symlink(outside.parent_path() / p.filename(), p);
       }},
      // Written beside it and renamed over it: while both exist, the new file cannot get its inode.
      {"another file of the same name", [](const fs::path& p) {
         test::write_file(p.string() + ".new", "x");
         fs::rename(p.string() + ".new", p);
       }},
      {"a folder", [](const fs::path& p) { fs::remove(p); fs::create_directory(p); }},
      {"nothing", [](const fs::path& p) { fs::remove(p); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    for (const char* extension : {".pdf", ".7z"}) {  // opened, and shown in its folder
      const auto file = saved_file("file" + std::to_string(n++) + extension);
      c.replace(file);
      EXPECT_EQ(call({{"path", file.string()}}), "error: Not a file downloaded here") << c.name << extension;
    }
  }
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(revealed.empty());

  // A link in the folders above is no link at the file: the file itself is still the one saved,
  // and the file manager gets its canonical path.
  const auto kept = saved_file("kept.7z");
  fs::create_directory_symlink(dl, home.root() / "dl-link");
  saved.remember((home.root() / "dl-link" / "kept.7z").string(), *regular_file_identity(kept.string()));
  EXPECT_EQ(call({{"path", (home.root() / "dl-link" / "kept.7z").string()}}), "null");
  EXPECT_EQ(revealed, std::vector<std::string>{kept.string()});
}

TEST_F(DownloadOpenTest, EachWebviewGetsItsOwnPendingTable) {
  shell.add_window("main", page_url);
  shell.add_window("quick", page_url);
  auto main_hook = handlers.new_download_handler();
  auto quick_hook = handlers.new_download_handler();
  const std::string url = "http://127.0.0.1:4000/file";
  const std::string main_file = (dl / "main.pdf").string();
  test::write_file(main_file, "x");
  main_hook("main", {DownloadEvent::Kind::Requested, url, main_file, false});
  quick_hook("quick", {DownloadEvent::Kind::Requested, url, (dl / "quick.pdf").string(), false});
  main_hook("main", {DownloadEvent::Kind::Finished, url, std::nullopt, true});
  ASSERT_EQ(shell.texts("eval", "main").size(), 1u);
  EXPECT_NE(shell.texts("eval", "main")[0].find(R"("path":")" + main_file + R"(")"), std::string::npos)
      << "quick's request of the same address is not main's";
  EXPECT_TRUE(shell.texts("eval", "quick").empty());
  EXPECT_EQ(saved.files(), std::deque<std::string>{main_file});
}

}  // namespace
}  // namespace corvantel::desktop
