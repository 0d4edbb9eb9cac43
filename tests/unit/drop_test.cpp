// Files dropped onto an app page: the payload read from real files, and the events the page hears
// for each sequence of drag reports.

#include "desktop/drop.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/drag_session.hpp"
#include "support/fake_window_shell.hpp"
#include "support/temp_home.hpp"

namespace corvantel::desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::DragDropEvent;
using Kind = DragDropEvent::Kind;

std::string data_url(const std::string& mime, const std::string& content) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(content.data()), content.size());
  std::string url = "data:" + mime + ";base64," + encoded;
  g_free(encoded);
  return url;
}

class DropPayloadTest : public testing::Test {
 protected:
  test::TempHome home;
  fs::path dir = home.root() / "drop";

  void SetUp() override { fs::create_directories(dir); }

  fs::path file(const std::string& name, const std::string& content) {
    test::write_file(dir / name, content);
    return dir / name;
  }
  // A file of `size` bytes without holding its content twice in the test.
  fs::path sized(const std::string& name, std::uintmax_t size) {
    test::write_file(dir / name, "");
    fs::resize_file(dir / name, size);
    return dir / name;
  }

  static json payload(const std::vector<std::string>& paths) { return json::parse(drop_payload(paths)); }
};

TEST_F(DropPayloadTest, ImagesGoInlineAndEveryOtherItemIsAPathEntryInDropOrder) {
  const auto shot = file("Shot.PNG", "png bytes");
  const auto report = file("report.PDF", "%PDF");
  const auto archive = file("archive.tar.gz", "gz");
  const auto dotfile = file(".png", "not an image");
  const auto notes = file("notes.md", "# notes");
  const auto photo = file("photo.JPEG", "jpeg bytes");
  const auto folder = dir / "folder";
  fs::create_directories(folder);

  const json p = payload({report.string(), shot.string(), folder.string(), archive.string(), dotfile.string(),
                          notes.string(), photo.string()});
  EXPECT_EQ(p["images"], json::parse(R"([
    {"dataUrl": ")" + data_url("image/png", "png bytes") + R"(", "name": "Shot.PNG"},
    {"dataUrl": ")" + data_url("image/jpeg", "jpeg bytes") + R"(", "name": "photo.JPEG"}])"));

  struct Case {
    const char* name;
    fs::path path;
    bool folder;
    std::optional<std::string> mime;  // none: no inline data
    std::string content;
  };
  const Case cases[] = {
      {"an upper-case document extension", report, false, "application/pdf", "%PDF"},
      {"a folder", folder, true, std::nullopt, ""},
      {"only the last extension counts", archive, false, "application/octet-stream", "gz"},
      {"a name that is only a dot and png has no extension", dotfile, false, "application/octet-stream", "not an image"},
      {"markdown", notes, false, "text/markdown", "# notes"},
  };
  ASSERT_EQ(p["paths"].size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    json expected = {{"path", c.path.string()}, {"folder", c.folder}};
    if (c.mime) {
      expected["name"] = c.path.filename().string();
      expected["dataUrl"] = data_url(*c.mime, c.content);
    }
    EXPECT_EQ(p["paths"][i], expected) << c.name;
  }
}

TEST_F(DropPayloadTest, AFileIsInlinedUpToTenMebibytesAndNotOneByteMore) {
  struct Case {
    const char* name;
    std::uintmax_t size;
    bool inlined;
  };
  const Case cases[] = {
      {"at-limit.png", kInlineLimitBytes, true},
      {"over-limit.png", kInlineLimitBytes + 1, false},
      {"at-limit.bin", kInlineLimitBytes, true},
      {"over-limit.bin", kInlineLimitBytes + 1, false},
  };
  for (const auto& c : cases) {
    const auto path = sized(c.name, c.size);
    const bool image = path.extension() == ".png";
    const json p = payload({path.string()});
    const json& entries = p[image && c.inlined ? "images" : "paths"];
    ASSERT_EQ(entries.size(), 1u) << c.name;
    const json& entry = entries[0];
    EXPECT_EQ(entry.contains("dataUrl"), c.inlined) << c.name;
    if (c.inlined) {
      const std::string url = entry["dataUrl"];
      const std::string prefix = image ? "data:image/png;base64," : "data:application/octet-stream;base64,";
      EXPECT_TRUE(url.starts_with(prefix)) << c.name;
      EXPECT_EQ(url.size(), prefix.size() + (c.size + 2) / 3 * 4) << c.name;
    } else {
      // An image too large to inline arrives like any other file, without data.
      EXPECT_EQ(entry, (json{{"path", path.string()}, {"folder", false}})) << c.name;
    }
  }
}

TEST_F(DropPayloadTest, LinksAreReportedAsTheirTargetsAndABrokenLinkAsDropped) {
  fs::create_directories(dir / "shots");
  const auto target = file("shots/a1.png", "a1");
  fs::create_directories(dir / "real-folder");
  fs::create_symlink(target, dir / "latest.png");
  fs::create_symlink(dir / "real-folder", dir / "folder-link");
  fs::create_symlink(dir / "missing.txt", dir / "broken.txt");

  const json p =
      payload({(dir / "latest.png").string(), (dir / "folder-link").string(), (dir / "broken.txt").string()});
  EXPECT_EQ(p["images"], (json::array({{{"dataUrl", data_url("image/png", "a1")}, {"name", "a1.png"}}})));
  EXPECT_EQ(p["paths"], (json::array({{{"path", (dir / "real-folder").string()}, {"folder", true}},
                                      {{"path", (dir / "broken.txt").string()}, {"folder", false}}})));
}

TEST_F(DropPayloadTest, APathKeepsItsBackslashesAndNothingBlocksOnAFifo) {
  // On Linux a backslash is an ordinary byte of a name: replacing it would name another file.
  const auto odd = file("a\\b.txt", "text");
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  const json p = payload({odd.string(), (dir / "pipe.png").string(), (dir / "gone.txt").string()});
  EXPECT_EQ(p["images"], json::array());
  EXPECT_EQ(p["paths"], (json::array({{{"dataUrl", data_url("text/plain", "text")},
                                       {"folder", false},
                                       {"name", "a\\b.txt"},
                                       {"path", odd.string()}},
                                      {{"path", (dir / "pipe.png").string()}, {"folder", false}},
                                      {{"path", (dir / "gone.txt").string()}, {"folder", false}}})));
}

TEST_F(DropPayloadTest, ThePayloadIsCompactWithItsKeysSortedAndNamesAsText) {
  const auto path = file("n\xFFme.csv", "a,b");
  EXPECT_EQ(drop_payload({}), R"({"images":[],"paths":[]})");
  EXPECT_EQ(drop_payload({path.string()}),
            R"({"images":[],"paths":[{"dataUrl":")" + data_url("text/csv", "a,b") + R"(","folder":false,"name":"n)"
                "\xEF\xBF\xBD" R"(me.csv","path":")" + (dir / "n").string() + "\xEF\xBF\xBD" + R"(me.csv"}]})");
}

// --- the events a page hears ---

struct Heard {
  test::FakeWindowShell shell;
  std::vector<std::pair<std::string, std::function<void()>>> queued;
  // Whether a thread can be started for the reports; without one they are sent at once, unread.
  bool threads = true;
  DropServices services{
      &shell, [this](const std::string& label, std::function<void()> report, std::function<void()> unstarted) {
        if (threads) {
          queued.emplace_back(label, std::move(report));
        } else {
          unstarted();
        }
      }};

  Heard() { shell.add_window("main", "http://127.0.0.1:4000/"); }

  // The page's events and focus requests, the queued reports run in order first.
  std::vector<std::string> requests() {
    for (auto& [label, work] : std::exchange(queued, {})) {
      EXPECT_EQ(label, "main") << "a window's reports wait in the queue named by its label";
      work();
    }
    std::vector<std::string> out;
    for (const auto& r : shell.requests()) out.push_back(r.kind + " " + r.label + (r.text.empty() ? "" : " " + r.text));
    return out;
  }
};

std::string drag(bool dragging) { return "eval main " + drag_state_script(dragging); }

TEST(DragDropEvents, APageHearsTheDragStateAndThenOneDrop) {
  EXPECT_EQ(drag_state_script(true), "window.dispatchEvent(new CustomEvent('corvantel:drag', { detail: true }))");
  const std::string drop_script =
      R"(eval main window.dispatchEvent(new CustomEvent('corvantel:drop', { detail: {"images":[],"paths":[]} })))";
  struct Case {
    const char* name;
    std::vector<DragDropEvent> events;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {"enter, moves and leave", {{Kind::Enter, {}}, {Kind::Over, {}}, {Kind::Over, {}}, {Kind::Leave, {}}},
       {drag(true), drag(false)}},
      {"a drop with nothing in it", {{Kind::Enter, {}}, {Kind::Over, {}}, {Kind::Drop, {}}},
       {drag(true), drag(false), drop_script, "focus main"}},
  };
  for (const auto& c : cases) {
    Heard heard;
    for (const auto& event : c.events) on_drag_drop(heard.services, "main", event);
    EXPECT_EQ(heard.requests(), c.heard) << c.name;
  }
}

TEST(DragDropEvents, WithoutAThreadADropReachesThePageUnreadAndTheNextOneIsRead) {
  test::TempHome home;
  const auto notes = home.root() / "notes.txt";
  test::write_file(notes, "notes");
  const auto odd = home.root() / "n\xFF\\me.png";
  test::write_file(odd, "png bytes");
  auto drop_script = [](const std::string& payload) {
    return "eval main window.dispatchEvent(new CustomEvent('corvantel:drop', { detail: " + payload + " }))";
  };

  Heard heard;
  heard.threads = false;
  on_drag_drop(heard.services, "main", {Kind::Enter, {}});
  on_drag_drop(heard.services, "main", {Kind::Drop, {notes.string(), odd.string(), home.root().string()}});
  // Each path as dropped, byte for byte but as text, "folder" false even for a folder: nothing
  // was looked at.
  const std::string unread = R"({"images":[],"paths":[{"folder":false,"path":")" + notes.string() +
                             R"("},{"folder":false,"path":")" + (home.root() / "n").string() +
                             "\xEF\xBF\xBD\\\\me.png" + R"("},{"folder":false,"path":")" +
                             home.root().string() + R"("}]})";
  EXPECT_EQ(heard.requests(), (std::vector<std::string>{drag(true), drag(false), drop_script(unread), "focus main"}));

  heard.threads = true;
  on_drag_drop(heard.services, "main", {Kind::Enter, {}});
  on_drag_drop(heard.services, "main", {Kind::Drop, {notes.string()}});
  const auto requests = heard.requests();
  ASSERT_EQ(requests.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(requests.begin() + 4, requests.end()),
            (std::vector<std::string>{drag(true), drag(false), drop_script(drop_payload({notes.string()})),
                                      "focus main"}));
  EXPECT_NE(requests[6].find("data:text/plain;base64,"), std::string::npos) << "the next drop is read";
}

TEST(DragDropEvents, BrowserTabsAndMissingWebviewsHearNothing) {
  Heard heard;
  heard.shell.add_window("browser-main-0123456789abcdef-1", "https://example.com/");
  for (const char* label : {"browser-main-0123456789abcdef-1", "quick"}) {
    for (auto kind : {Kind::Enter, Kind::Over, Kind::Leave, Kind::Drop}) on_drag_drop(heard.services, label, {kind, {}});
  }
  EXPECT_TRUE(heard.requests().empty());
  // The window-event route has no browser test of its own; the label alone decides.
  handle_drag_drop(heard.services, "browser-x", {Kind::Enter, {}});
  EXPECT_TRUE(heard.requests().empty());
}

// GTK's signals for one drag, turned into the page's events by DragSession.
TEST(DragSession, TheToolkitsSignalsBecomeExactlyOneEnterAndOneLeaveOrDrop) {
  enum Signal { Motion, Leave, Idle, Drop, Files };
  struct Case {
    const char* name;
    std::vector<Signal> signals;
    std::vector<Kind> events;
  };
  const Case cases[] = {
      {"enter and leave", {Motion, Motion, Leave, Idle}, {Kind::Enter, Kind::Over, Kind::Leave}},
      // GTK 3 sends a leave right before every drop; the files come after.
      {"leave then drop", {Motion, Leave, Drop, Idle, Files}, {Kind::Enter, Kind::Drop}},
      {"back in before the loop was idle", {Motion, Leave, Motion, Idle, Leave, Idle},
       {Kind::Enter, Kind::Over, Kind::Leave}},
      {"files nobody asked for", {Files, Motion, Files, Leave, Idle}, {Kind::Enter, Kind::Leave}},
      {"a second drag after a drop", {Motion, Drop, Files, Motion, Leave, Idle},
       {Kind::Enter, Kind::Drop, Kind::Enter, Kind::Leave}},
  };
  for (const auto& c : cases) {
    platform::DragSession session;
    std::vector<Kind> events;
    for (Signal s : c.signals) {
      std::optional<DragDropEvent> event;
      switch (s) {
        case Motion: event = session.motion(); break;
        case Leave: session.leave(); break;
        case Idle: event = session.settle(); break;
        case Drop: session.drop(); break;
        case Files: event = session.dropped({"/f"}); break;
      }
      if (event) events.push_back(event->kind);
    }
    EXPECT_EQ(events, c.events) << c.name;
    EXPECT_FALSE(session.active()) << c.name;
  }
}

}  // namespace
}  // namespace corvantel::desktop
