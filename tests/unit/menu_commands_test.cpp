#include "desktop/menu_commands.hpp"

#include <gtest/gtest.h>

namespace corvantel::desktop {
namespace {

// Records every operation a menu choice performs, as one line each.
struct Recorder {
  std::optional<std::string> target = "main";
  bool host_page = false;
  bool log_exists = false;
  std::vector<std::string> recent = {"/r/zero", "/r/one"};
  std::vector<std::string> calls;
  std::filesystem::path existing_log = std::filesystem::temp_directory_path();

  MenuServices services() {
    MenuServices s;
    auto log = [this](std::string line) { calls.push_back(std::move(line)); };
    s.target_window_label = [this] { return target; };
    s.send_page_event_and_focus = [log](auto& l, auto& e, auto& d) { log("event " + l + " " + e + " " + d); };
    s.eval = [log](auto& l, auto& script) { log("eval " + l + " " + script); };
    s.open_external_link = [log](auto& url) { log("link " + url); };
    s.open_with_desktop = [log](auto& p) { log("open " + p.string()); };
    s.reveal_in_file_manager = [log](auto& p) { log("reveal " + p.string()); };
    s.host_log_path = [this](auto&) -> std::optional<std::filesystem::path> {
      return log_exists ? existing_log : std::filesystem::path("/nonexistent/main.log");
    };
    s.log_folder = [] { return std::optional<std::filesystem::path>(std::filesystem::temp_directory_path()); };
    s.ensure_settings_file = [] { return std::optional<std::filesystem::path>("/c/settings.json"); };
    s.shows_host_page = [this](auto&) { return host_page; };
    s.host_folder = [](auto& l) -> std::optional<std::string> { return l == "main" ? "/p/proj" : ""; };
    s.show_window = [log](auto& l) { log("show " + l); };
    s.restart_host = [log](auto& l) { log("restart " + l); };
    s.start_quit_confirmation = [log] { log("quit"); };
    s.toggle_quick_ask = [log] { log("quick"); };
    s.choose_folder_dialog = [log] { log("choose"); };
    s.clear_recent = [log] { log("clear"); };
    s.start_update_check = [log] { log("update"); };
    s.stop_recording = [log] { log("stop-recording"); };
    s.toggle_record_meetings = [log] { log("record"); };
    s.apply_appearance = [log](auto& t) { log("theme " + t); };
    s.apply_language = [log](LanguageChoice c) { log("language " + std::to_string(static_cast<int>(c))); };
    s.nth_recent_folder = [this](std::uint64_t i) -> std::optional<std::string> {
      return i < recent.size() ? std::optional<std::string>(recent[i]) : std::nullopt;
    };
    s.open_folder_path = [log](auto& f) { log("open-folder " + f); };
    return s;
  }
};

TEST(MenuCommands, EachIdDoesItsOneThing) {
  struct Case {
    const char* id;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"quit", {"quit"}},
      {"reload", {"eval main window.location.reload()"}},
      {"discord", {std::string("link ") + kCommunityUrl}},
      {"show-log", {}},  // no log file yet
      {"show-logs", {"open " + std::filesystem::temp_directory_path().string()}},
      {"quick-ask", {"quick"}},
      {"app:manage", {"open /c/settings.json"}},  // the status page shows: the file opens
      {"open-folder", {"choose"}},
      {"tray:manage", {"show main", "open /c/settings.json"}},
      {"clear-recent", {"clear"}},
      {"restart-host", {"restart main"}},
      {"reveal-folder", {"reveal /p/proj"}},
      {"settings-file", {"open /c/settings.json"}},
      {"check-updates", {"update"}},
      {"cmd:/fork", {"event main corvantel:command \"/fork\""}},
      {"cmd:", {"event main corvantel:command \"\""}},
      {"cmd:/say \"hi\"", {"event main corvantel:command \"/say \\\"hi\\\"\""}},
      {"session:next", {"event main corvantel:session 1"}},
      {"session:previous", {"event main corvantel:session -1"}},
      {"session:other", {"event main corvantel:session 1"}},
      {"theme:dark", {"theme dark"}},
      {"theme:purple", {}},
      {"language:ko", {"language 2"}},
      {"language:fr", {}},
      {"window:quick", {"show quick"}},
      {"recent:1", {"open-folder /r/one"}},
      {"recent:+0", {"open-folder /r/zero"}},
      {"recent:2", {}},
      {"recent:-1", {}},
      {"recent:1x", {}},
      {"Quit", {}},
      {"cmd", {}},
  };
  for (const auto& c : cases) {
    Recorder r;
    handle_menu_event(c.id, r.services());
    EXPECT_EQ(r.calls, c.calls) << c.id;
  }
}

TEST(MenuCommands, WithoutAWindowTargetedIdsDoNothingButSettingsStillOpen) {
  for (const char* id : {"reload", "show-log", "restart-host", "reveal-folder", "cmd:/new", "session:next"}) {
    Recorder r;
    r.target = std::nullopt;
    handle_menu_event(id, r.services());
    EXPECT_TRUE(r.calls.empty()) << id;
  }
  Recorder r;
  r.target = std::nullopt;
  handle_menu_event("app:manage", r.services());
  EXPECT_EQ(r.calls, std::vector<std::string>{"open /c/settings.json"});
}

TEST(MenuCommands, ManageGoesToAHostPageAndLogsAreRevealedWhenPresent) {
  Recorder r;
  r.host_page = true;
  r.log_exists = true;
  handle_menu_event("app:manage", r.services());
  handle_menu_event("tray:manage", r.services());
  handle_menu_event("show-log", r.services());
  EXPECT_EQ(r.calls, (std::vector<std::string>{"event main corvantel:manage null", "show main",
                                                "event main corvantel:manage null",
                                                "reveal " + r.existing_log.string()}));
}

}  // namespace
}  // namespace corvantel::desktop
