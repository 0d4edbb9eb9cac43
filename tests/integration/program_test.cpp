// The real program with the fake agent service installed beside it: a folder on the command line
// becomes a window on the service's page, and a second start hands its folder to the first.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>

#include "support/desktop_entry.hpp"
#include "support/display.hpp"
#include "support/launcher_badge.hpp"
#include "support/process.hpp"
#include "support/program_fixture.hpp"
#include "support/temp_home.hpp"

namespace corvantel {
namespace {

using namespace std::chrono_literals;

// A plan line that gives the service's page tell(text): a request the service records, so a
// test reads what the page saw. Resolves to whether the request was answered.
constexpr const char* kTellScript =
    "page-script window.tell = t => fetch('/tell?' + encodeURIComponent(t)).then(() => true, () => false);";
// Calls a shell command from the page and tells "<name> <answer as JSON>" or "<name> error <text>".
constexpr const char* kAskScript =
    "page-script window.ask = (name, command, args) => window.corvantelShell.invoke(command, args || {}).then("
    "v => tell(name + ' ' + JSON.stringify(v)), e => tell(name + ' error ' + String(e)));";

class ProgramTest : public test::ProgramFixture {
 protected:
  bool service_page_shown(const std::string& name) {
    auto shot = test::screenshot(name);
    return !shot.empty() && test::pixel_colour(shot, 640, 420) == test::kServicePageColour;
  }

  // Whether the service's page told `text` with tell(text) (see kTellScript).
  bool was_told(int run, const std::string& text, std::chrono::milliseconds timeout) {
    return tree.wait_for(run, "http", test::page_report("/tell", text), timeout);
  }
};

TEST_F(ProgramTest, AFolderArgumentOpensMainOnTheServicesPageAndTheSecondStartHandsItsFolderOver) {
  const auto first = tree.folder("first");
  test::TestProcess shell({tree.shell_program().string(), first.string()}, env);

  ASSERT_TRUE(tree.wait_for(1, "port", std::nullopt, 30s)) << shell.stderr_text();
  auto record = tree.record(1);
  EXPECT_EQ(record.first("cwd"), first.string());
  auto argv = record.all("argv");
  ASSERT_GE(argv.size(), 6u) << record.summary();
  EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.begin() + 4),
            (std::vector<std::string>{"app", "--no-open", "--edit"}));
  EXPECT_EQ(argv[4], "--port");
  EXPECT_TRUE(record.has("env", "CORVANTEL_DESKTOP=1"));
  EXPECT_TRUE(record.has("env", "CORVANTEL_LANGUAGE=en"));

  // The window leaves the status page for the service's own page.
  ASSERT_TRUE(tree.wait_for(1, "http", "GET / HTTP/1.1", 30s)) << shell.stderr_text();
  ASSERT_TRUE(test::wait_until([&] { return service_page_shown("program-service-page"); }, 30s))
      << shell.stderr_text();

  // A second start from another working folder hands its (relative) folder to the running shell,
  // whose page hears it as an event, and ends.
  const auto other = tree.folder("elsewhere");
  std::filesystem::create_directories(other / "second");
  auto second = test::TestProcess({tree.shell_program().string(), "second"}, env, other);
  auto ended = second.wait_for_exit(30s);
  ASSERT_TRUE(ended.has_value()) << second.stderr_text();
  EXPECT_EQ(ended->code, 0) << second.stderr_text();
  const std::string expected = test::page_report("/open-folder", (other / "second").string());
  EXPECT_TRUE(tree.wait_for(1, "http", expected, 30s)) << tree.record(1).summary();
  EXPECT_EQ(tree.runs(), 1) << "the folder goes to the existing window, not to a new service";

  shell.send_signal(SIGTERM);
  auto status = shell.wait_for_exit(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
  // Shutdown stopped the service: "Stop:" and SIGTERM go out together, and either may be the one
  // the service records before it ends.
  EXPECT_TRUE(test::wait_until(
      [&] {
        auto r = tree.record(1);
        return r.has("control", "Stop:") || r.has("signal", "TERM");
      },
      10s))
      << tree.record(1).summary();
  EXPECT_TRUE(test::wait_until([&] { return test::process_ended(tree.record(1).pid()); }, 10s));
}

// Ends the shell as a quit would and waits for it, so its service is stopped before the next case.
void stop(test::TestProcess& shell) {
  shell.send_signal(SIGTERM);
  EXPECT_TRUE(shell.wait_for_exit(20s).has_value());
}

std::string plan_lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

TEST_F(ProgramTest, AServiceThatPrintsAHundredMegabyteLineStillGetsItsPageShown) {
  tree.plan(plan_lines({"flood 104857600", "say ", "serve", "say App: http://127.0.0.1:{port}/", "wait"}));
  test::TestProcess shell({tree.shell_program().string(), tree.folder("site").string()}, env);
  ASSERT_TRUE(tree.wait_for(1, "http", "GET / HTTP/1.1", 60s)) << shell.stderr_text();
  EXPECT_TRUE(test::wait_until([&] { return service_page_shown("program-huge-line"); }, 30s)) << shell.stderr_text();
  stop(shell);
}

// A figure of the program's memory from /proc, in KiB: "VmRSS" now, "VmHWM" its peak so far.
std::optional<long> memory_kib(pid_t pid, const std::string& field) {
  std::istringstream status(test::read_file("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  }
  return std::nullopt;
}

constexpr bool address_sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// What the shell's memory may grow by while it reads a million status lines: some 20 MiB when it
// keeps only the latest to show. AddressSanitizer's allocator holds up to 256 MiB of freed blocks
// in quarantine, with their redzones and shadow (some 400 MiB in all here).
constexpr long kStatusFloodSlackKib = (address_sanitized() ? 768 : 256) * 1024;

TEST_F(ProgramTest, AMillionShortStatusLinesLeaveThePageShownAndTheMemoryNearWhereItWas) {
  // 22 MB of short lines, written as fast as the pipe takes them, once the window is up.
  tree.plan(plan_lines({"say Preparing", "await flood", "flood-lines 1000000 Preparing part {n} of 9",
                        "say Almost there", "serve", "say App: http://127.0.0.1:{port}/", "wait"}));
  test::TestProcess shell({tree.shell_program().string(), tree.folder("site").string()}, env);
  ASSERT_TRUE(tree.wait_for(1, "pid", std::nullopt, 30s)) << shell.stderr_text();
  ASSERT_TRUE(test::wait_until([&] { return !test::visible_windows_of(shell.pid()).empty(); }, 30s));
  const auto before = memory_kib(shell.pid(), "VmRSS");
  ASSERT_TRUE(before.has_value());

  tree.release("flood");
  const bool asked = tree.wait_for(1, "http", "GET / HTTP/1.1", 90s);
  EXPECT_TRUE(asked) << shell.stderr_text();
  if (asked) {
    EXPECT_TRUE(test::wait_until([&] { return service_page_shown("program-status-line-flood"); }, 20s))
        << shell.stderr_text();
  }
  // Each line pushed on its own queued a script per line: over a gigabyte in the shell alone.
  const auto peak = memory_kib(shell.pid(), "VmHWM");
  ASSERT_TRUE(peak.has_value());
  EXPECT_LT(*peak, *before + kStatusFloodSlackKib) << "from " << *before << " KiB to a peak of " << *peak << " KiB";
  stop(shell);
}

TEST_F(ProgramTest, ASettingsFileThatIsNoRegularFileIsIgnoredAndNeverSavedOver) {
  const std::string not_saving = "Not saving theme: settings.json cannot be read (Not a regular file)\n";
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> plant;
    std::filesystem::file_type type;
  };
  const Case cases[] = {
      {"a FIFO", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       std::filesystem::file_type::fifo},
      {"a link to /dev/zero", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); },
       std::filesystem::file_type::symlink},
  };
  // The page asks for the dark appearance, which the shell saves to settings.json.
  tree.plan(plan_lines({kTellScript, kAskScript, "page-script ask('theme', 'appearance_set', {appearance: 'dark'});",
                        "serve", "say App: http://127.0.0.1:{port}/", "wait"}));
  for (const auto& c : cases) {
    test::TempHome fresh;
    auto case_env = env;
    for (const auto& [name, value] : fresh.environment()) case_env[name] = value;
    const auto settings = fresh.config_home() / "ai.tessmor.corvantel/settings.json";
    std::filesystem::create_directories(settings.parent_path());
    c.plant(settings);
    const int run = tree.runs() + 1;

    test::TestProcess shell({tree.shell_program().string(), tree.folder("site").string()}, case_env);
    ASSERT_TRUE(was_told(run, "theme null", 60s)) << c.name << "\n" << shell.stderr_text();
    EXPECT_TRUE(test::wait_until([&] { return shell.stderr_text().find(not_saving) != std::string::npos; }, 10s))
        << c.name << "\n" << shell.stderr_text();
    EXPECT_EQ(std::filesystem::symlink_status(settings).type(), c.type) << c.name;
    stop(shell);
  }
}

TEST_F(ProgramTest, OneFolderPickerAtATimeAndACallWhileItIsOpenIsACancel) {
  // Two pickers asked for at once: one opens and waits for the user, the other is answered as a
  // cancel. Then two hundred from pick_folder_for_app, and a last pick_folder_path that, queued
  // behind them all, is answered as a cancel too: none of them opened another picker.
  tree.plan(plan_lines(
      {kTellScript,
       "page-script const pick = name => window.corvantelShell.invoke('pick_folder_path').then("
       "v => tell(name + ' ' + JSON.stringify(v)));",
       "page-script Promise.race([pick('one'), pick('two')]).then(() => {"
       " const calls = []; for (let i = 0; i < 200; ++i) calls.push(window.corvantelShell.invoke('pick_folder_for_app'));"
       " return Promise.all(calls); }).then(a => tell('for app ' + a.length)).then(() => pick('last'));",
       "serve", "say App: http://127.0.0.1:{port}/", "wait"}));
  test::TestProcess shell({tree.shell_program().string(), tree.folder("site").string()}, env);
  auto cancelled = [&] {
    auto record = tree.record(1);
    return std::ranges::count_if(std::vector<std::string>{"one", "two", "last"}, [&](const std::string& name) {
      return record.has("http", test::page_report("/tell", name + " null"));
    });
  };
  ASSERT_TRUE(was_told(1, "last null", 60s)) << shell.stderr_text();
  EXPECT_TRUE(was_told(1, "for app 200", 1s));
  EXPECT_EQ(cancelled(), 2) << "one of the first two, and the last";

  // The one picker is the program's only window besides "main".
  const std::string main_window = test::find_visible_window("^Corvantel$");
  std::vector<std::string> windows;
  ASSERT_TRUE(test::wait_until([&] { return (windows = test::visible_windows_of(shell.pid())).size() == 2; }, 20s))
      << windows.size() << " windows";
  const std::string picker = windows[0] == main_window ? windows[1] : windows[0];

  // The user cancels it: the call that opened it is answered, and the picker can open again.
  ASSERT_EQ(test::run_process({"xdotool", "windowfocus", "--sync", picker}).status.code, 0);
  ASSERT_EQ(test::run_process({"xdotool", "key", "Escape"}).status.code, 0);
  EXPECT_TRUE(test::wait_until([&] { return cancelled() == 3; }, 20s));
  EXPECT_TRUE(test::wait_until([&] { return test::visible_windows_of(shell.pid()).size() == 1; }, 20s));
  stop(shell);
}

TEST_F(ProgramTest, ARecordedPortTheWebEngineRefusesIsReplacedAndThePageShows) {
  const auto folder = tree.folder("site");
  const auto ports = home.config_home() / "ai.tessmor.corvantel/ports";
  test::write_file(ports, "1\t" + folder.string());
  test::TestProcess shell({tree.shell_program().string(), folder.string()}, env);
  ASSERT_TRUE(tree.wait_for(1, "port", std::nullopt, 30s)) << shell.stderr_text();
  const auto port = tree.record(1).first("port").value();
  EXPECT_NE(port, "1");
  EXPECT_TRUE(test::wait_until([&] { return service_page_shown("program-refused-port"); }, 30s)) << shell.stderr_text();
  EXPECT_EQ(test::read_file(ports), port + "\t" + folder.string());
  stop(shell);
}

TEST_F(ProgramTest, HostAddressAnswersTheHostsPageAndNotReadyWhileItStartsAgain) {
  // The page asks for its host's address every 100 ms and reports each new answer; a report that
  // cannot reach a service is tried again.
  const std::string poll =
      "page-script let last = ''; setInterval(() => window.corvantelShell.invoke('host_address').then("
      "a => 'address ' + a, e => 'error ' + String(e)).then(t => { if (t !== last) tell(t).then(ok => { if (ok) last = t; }); }), 100);";
  tree.plan(1, plan_lines({kTellScript, poll, "serve", "say App: http://127.0.0.1:{port}/", "wait"}));
  // The restarted service serves at once but announces its page only when the test lets it.
  tree.plan(2, plan_lines({"serve", "await announce", "say App: http://127.0.0.1:{port}/", "wait"}));
  test::TestProcess shell({tree.shell_program().string(), tree.folder("site").string()}, env);
  ASSERT_TRUE(tree.wait_for(1, "port", std::nullopt, 30s)) << shell.stderr_text();
  const std::string page = "http://127.0.0.1:" + tree.record(1).first("port").value() + "/";
  ASSERT_TRUE(was_told(1, "address " + page, 30s)) << shell.stderr_text();

  // The service stops unexpectedly: it is started again, the page stays on screen, and until the
  // new service announces its page there is no address to give.
  ::kill(tree.record(1).pid(), SIGKILL);
  ASSERT_TRUE(tree.wait_for(2, "port", std::nullopt, 30s)) << shell.stderr_text();
  ASSERT_EQ(tree.record(2).first("port"), tree.record(1).first("port"));
  EXPECT_TRUE(was_told(2, "error not ready", 30s)) << tree.record(2).summary();
  tree.release("announce");
  EXPECT_TRUE(was_told(2, "address " + page, 30s)) << tree.record(2).summary();
  stop(shell);
}

TEST_F(ProgramTest, ClosingTheLastWindowLeavesTheLauncherBadgeAsItWas) {
  test::LauncherBadgeUpdates updates;
  ASSERT_TRUE(updates.connected());

  test::TestProcess shell({tree.shell_program().string(), tree.folder("site").string()}, env);
  ASSERT_TRUE(test::wait_until([&] { return service_page_shown("program-badge"); }, 30s)) << shell.stderr_text();
  ASSERT_TRUE(test::pump_until([&] { return !updates.seen().empty(); }, 10s)) << "the new window set the badge";
  updates.settle();
  const auto before = updates.seen();

  // The user closes the only window: its host goes and the program ends, with no window left to
  // carry a badge change.
  const std::string window = test::find_visible_window("^Corvantel$");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(test::request_window_close(window));
  auto status = shell.wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << shell.stderr_text();
  EXPECT_EQ(status->code, 0);
  updates.settle();
  EXPECT_EQ(updates.seen(), before);
}

TEST_F(ProgramTest, TheWindowsTheLauncherBadgeAndTheLinksNameThePackagedEntry) {
  // The entry as the package installs it, in a data folder ahead of the system's.
  const std::filesystem::path packaged = std::filesystem::path(CORVANTEL_SOURCE_DIR) / "packaging";
  std::vector<std::filesystem::path> entries;
  for (const auto& file : std::filesystem::directory_iterator(packaged)) {
    if (file.path().extension() == ".desktop") entries.push_back(file.path());
  }
  ASSERT_EQ(entries.size(), 1u) << "the package installs one desktop entry";
  const std::string entry_name = entries[0].filename().string();
  const std::string entry = test::read_file(entries[0]);
  const auto share = home.root() / "system/share";
  std::filesystem::create_directories(share / "applications");
  std::filesystem::copy_file(entries[0], share / "applications" / entry_name);
  env["XDG_DATA_DIRS"] = share.string() + ":/usr/share";
  // The entry starts the program by name, from the search path, as from /usr/bin once installed.
  env["PATH"] = tree.shell_program().parent_path().string() + ":" + std::getenv("PATH");

  test::LauncherBadgeUpdates updates;
  ASSERT_TRUE(updates.connected());
  test::TestProcess shell({tree.shell_program().string(), tree.folder("site").string()}, env);
  ASSERT_TRUE(test::wait_until([&] { return service_page_shown("program-entry"); }, 30s)) << shell.stderr_text();

  ASSERT_TRUE(test::pump_until([&] { return !updates.seen().empty(); }, 10s)) << "the window set the badge";
  EXPECT_TRUE(updates.seen().front().starts_with("('application://" + entry_name + "', ")) << updates.seen().front();

  const std::string window = test::find_visible_window("^Corvantel$");
  ASSERT_FALSE(window.empty());
  const auto wm_class = test::run_process({"xprop", "-id", window, "WM_CLASS"});
  const std::string wm_class_name = test::desktop_entry_value(entry, "StartupWMClass");
  ASSERT_FALSE(wm_class_name.empty()) << entry;
  EXPECT_EQ(wm_class.out, "WM_CLASS(STRING) = \"" + wm_class_name + "\", \"" + wm_class_name + "\"\n") << wm_class.err;
  EXPECT_EQ(entry_name, wm_class_name + ".desktop") << "the entry is named by the id its windows carry";

  // The installed entry handles the links; the shell adds no entry of its own that would hide it.
  EXPECT_FALSE(std::filesystem::exists(home.data_home() / "applications" / entry_name));
  const auto handler = test::run_process({"gio", "mime", "x-scheme-handler/corvantel"}, env);
  EXPECT_NE(handler.out.find(": " + entry_name + "\n"), std::string::npos) << handler.out << handler.err;
  stop(shell);
}

TEST_F(ProgramTest, TheTrayIconIsWrittenOnlyInAPrivateFolderAndNoPlantedLinkIsFollowed) {
  const auto victim = home.root() / "victim";
  const std::string victim_text = "the user's file";
  const auto runtime_folder = home.root() / "runtime/ai.tessmor.corvantel";
  const auto cache_folder = home.root() / "home/.cache/ai.tessmor.corvantel";
  const auto shared_tmp = home.root() / "shared-tmp";
  std::filesystem::create_directories(shared_tmp);
  std::filesystem::permissions(shared_tmp, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  struct Case {
    const char* name;
    bool runtime;                    // XDG_RUNTIME_DIR set
    std::filesystem::path link;      // where the link is planted
    std::filesystem::path target;    // what it points to
    std::filesystem::path expected;  // where the icon goes
  };
  const Case cases[] = {
      {"at the file, in the runtime folder", true, runtime_folder / "tray-icon.png", victim,
       runtime_folder / "tray-icon.png"},
      {"at the folder, in the runtime folder", true, runtime_folder, home.root(), cache_folder / "tray-icon.png"},
      {"at the file, in the old shared folder without a runtime folder", false,
       shared_tmp / "ai.tessmor.corvantel/tray-icon.png", victim, cache_folder / "tray-icon.png"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(runtime_folder);
    std::filesystem::remove_all(cache_folder);
    std::filesystem::remove_all(shared_tmp / "ai.tessmor.corvantel");
    test::write_file(victim, victim_text);
    std::filesystem::create_directories(c.link.parent_path());
    std::filesystem::create_symlink(c.target, c.link);
    auto case_env = env;
    case_env["TMPDIR"] = shared_tmp.string();
    if (!c.runtime) case_env["XDG_RUNTIME_DIR"] = "";

    test::TestProcess shell({tree.shell_program().string()}, case_env);
    EXPECT_TRUE(test::wait_until(
        [&] { return std::filesystem::symlink_status(c.expected).type() == std::filesystem::file_type::regular; }, 30s))
        << c.name << "\n" << shell.stderr_text();
    // Setup writes the icon before it opens the window: once the window is up, nothing more comes.
    ASSERT_TRUE(test::wait_until([&] { return !test::find_visible_window("^Corvantel$").empty(); }, 30s)) << c.name;
    EXPECT_EQ(test::read_file(victim), victim_text) << c.name << ": the planted link was followed";
    EXPECT_FALSE(std::filesystem::exists(home.root() / "tray-icon.png")) << c.name;
    EXPECT_TRUE(std::filesystem::is_symlink(c.link) || c.link == c.expected) << c.name;
    EXPECT_EQ(std::filesystem::status(c.expected).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << c.name;
    stop(shell);
    std::filesystem::remove(c.link);
  }
}

}  // namespace
}  // namespace corvantel

namespace corvantel {
namespace {

using namespace std::chrono_literals;

// Setup's background problems are one English line each on stderr, and the shell still starts.
TEST(ProgramSetup, AShortcutThatCannotBeUsedAndControlTwiceOnWaylandEachPrintTheirLine) {
  test::TempHome home;
  test::write_file(home.config_home() / "ai.tessmor.corvantel/settings.json",
                   R"({"globalShortcut": "Hyper+Space", "quickAsk": "  ", "quickAskDoubleControl": true})");
  auto env = home.environment();
  env["WAYLAND_DISPLAY"] = "wayland-test";  // the test display is still X11 (GDK_BACKEND)
  test::TestProcess shell({CORVANTEL_BINARY}, env);
  ASSERT_TRUE(test::wait_until(
      [&] { return shell.stderr_text().find("Control twice does not open Quick Ask") != std::string::npos; }, 30s))
      << shell.stderr_text();
  const auto err = shell.stderr_text();
  EXPECT_NE(err.find("Could not use the shortcut Hyper+Space: unknown modifier \"Hyper\"\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Control twice does not open Quick Ask on Wayland, which shows no app the keys; the quickAsk "
                     "shortcut does\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("quick ask shortcut"), std::string::npos) << "a blank quickAsk registers nothing, silently";
  shell.send_signal(SIGTERM);
  auto status = shell.wait_for_exit(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
}

}  // namespace
}  // namespace corvantel
