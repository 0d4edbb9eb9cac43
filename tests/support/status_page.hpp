#pragma once
// The status page in a real WebKit window, for integration tests.
//
// The page is the program's own: `serve_status_page` answers the shell's scheme with
// `context::serve_asset` over the compiled assets, so the page arrives with the shell's policy
// (its inline script admitted by the hash compiled in, its style by a fresh nonce on every load),
// and the window gets the shell's page API and drag-region scripts, so every call travels through
// the real IPC bridge and the application context's permission check. Only the command handler
// behind the bridge is the test's: it answers from a scripted table and records every call.
//
// One case cannot travel through the real bridge: an `invoke` that throws at once instead of
// returning a promise. The page API always returns a promise, so a load whose script holds a
// `Reply::throws` gets an in-page stand-in for `window.corvantelShell` instead.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/gtk_window_shell.hpp"

namespace corvantel::test {

// One answer of the scripted table. Answers of a command are used in order; the last one repeats.
// A command without answers is left to the bridge, which answers "Command {name} not found".
struct Reply {
  nlohmann::json spec;

  static Reply value(nlohmann::json answer);
  // Rejects with this text; `times` consecutive calls get it before the next answer is used.
  static Reply error(const std::string& text, int times = 1);
  // Never settles, as a shell that has not answered yet.
  static Reply pending();
  // The bridge throws at once instead of returning a promise (the in-page stand-in only).
  static Reply throws(const std::string& text);
};

using CommandScript = std::map<std::string, std::vector<Reply>>;

struct StatusPageOptions {
  CommandScript commands = {};
  // Set on the root element before the page's script runs, as the window's language script does.
  std::optional<std::string> language = std::nullopt;
  // False: a window without the page API, so no `window.corvantelShell` at all.
  bool bridge = true;
  // False: the served policy names a hash that is not the inline script's, so the script must not run.
  bool admit_script = true;
  int width = 1100;
  int height = 700;
};

// Main thread, once per process, after GTK is up and before the first page loads: serves the
// shell's scheme from the compiled assets and installs the bridge for the shell below.
void serve_status_page();

// The window shell the bridge is installed for; it lives as long as the process.
platform::GtkWindowShell& status_page_shell();

// One window "main" for a test. Each load carries its language in the address's fragment, so a
// test loads the page many times without a new web process.
class StatusPageWindow {
 public:
  explicit StatusPageWindow(platform::GtkWindowShell& shell);
  ~StatusPageWindow();
  StatusPageWindow(const StatusPageWindow&) = delete;
  StatusPageWindow& operator=(const StatusPageWindow&) = delete;

  // Loads the page afresh with these options and waits until it has loaded. The first load
  // creates the window with the options' size; a load that needs other window scripts (no
  // bridge, or the in-page stand-in) makes the window anew.
  bool load(const StatusPageOptions& options);
  void close();

  // Replaces the scripted answers of these commands for the rest of this load; others stay.
  void answer(const CommandScript& commands);

  // The JSON value of a script expression in the page; null when it threw (the error goes to stderr).
  nlohmann::json value(const std::string& expression);
  // Runs statements in the page.
  void run(const std::string& statements);
  // Waits until the expression is truthy.
  bool wait_for(const std::string& expression, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Every call of this load that reached the command handler, [{command, args, at}] in the order
  // the page sent them; `at` is the page's clock when it sent the call. Waits first until every
  // call the page has sent has reached the bridge.
  nlohmann::json calls();
  // Waits until the handler has received `count` calls of `command` in this load.
  bool wait_for_calls(const std::string& command, std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Content security policy violations the page reported.
  nlohmann::json violations();
  // The policy header of the last load.
  std::string last_policy() const;

  static constexpr const char* kLabel = "main";

 private:
  enum class Bridge { Real, None, InPage };
  struct LoadState {
    int finished = 0;
    int failed = 0;
  };

  static Bridge bridge_for(const StatusPageOptions& options);
  bool create(const std::string& url, const StatusPageOptions& options, Bridge bridge);

  platform::GtkWindowShell& shell_;
  std::shared_ptr<LoadState> loads_ = std::make_shared<LoadState>();
  int load_count_ = 0;
  Bridge bridge_ = Bridge::Real;
};

}  // namespace corvantel::test
