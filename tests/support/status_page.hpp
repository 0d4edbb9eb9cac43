#pragma once
// The status page in a real WebKit window, for integration tests.
//
// Two seams stand in for the neighbours of the page:
// - the server: `serve_status_page` answers a test scheme with web/index.html from the source tree,
//   under the shell's content security policy (the inline script admitted by its SHA-256 hash,
//   the style by a fresh nonce on every load). Once the embedded assets and `serve_asset` exist,
//   `page_url` can point at the shell's own scheme instead and nothing else changes.
// - the bridge: an init script installs `window.corvantelShell.invoke(command, args)` that answers
//   from a scripted table and records every call. The real bridge can replace it by answering the
//   same table from a command handler.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/gtk_window_shell.hpp"

namespace corvantel::test {

// One answer of the scripted bridge. Answers of a command are used in order; the last one repeats.
struct Reply {
  nlohmann::json spec;

  static Reply value(nlohmann::json answer);
  // Rejects with this text; `times` consecutive calls get it before the next answer is used.
  static Reply error(const std::string& text, int times = 1);
  // Never settles, as a shell that has not answered yet.
  static Reply pending();
  // The bridge throws at once instead of returning a promise.
  static Reply throws(const std::string& text);
};

using CommandScript = std::map<std::string, std::vector<Reply>>;

struct StatusPageOptions {
  CommandScript commands = {};
  // Set on the root element before the page's script runs, as the window's language script does.
  std::optional<std::string> language = std::nullopt;
  // False: no `window.corvantelShell` at all.
  bool bridge = true;
  // False: the policy names a hash that is not the inline script's, so the script must not run.
  bool admit_script = true;
  int width = 1100;
  int height = 700;
};

// Main thread, once per process, before the first page loads.
void serve_status_page();

// The text between the page's <script> and </script> tags, and its policy source "'sha256-…'".
std::string status_page_script();
std::string script_hash_source(const std::string& script);

// The placeholder of the page's style nonce that the server replaces on every load.
inline constexpr const char* kStyleNoncePlaceholder = "__CORVANTEL_STYLE_NONCE__";

// One window "main" for a test. Each load carries its own setup in the address (the scripted
// answers in the fragment), so a test loads the page many times without a new web process.
class StatusPageWindow {
 public:
  explicit StatusPageWindow(platform::GtkWindowShell& shell);
  ~StatusPageWindow();
  StatusPageWindow(const StatusPageWindow&) = delete;
  StatusPageWindow& operator=(const StatusPageWindow&) = delete;

  // Loads the page afresh with these options and waits until it has loaded. The first load
  // creates the window with the options' size.
  bool load(const StatusPageOptions& options);
  void close();

  // The JSON value of a script expression in the page; null when it threw (the error goes to stderr).
  nlohmann::json value(const std::string& expression);
  // Runs statements in the page.
  void run(const std::string& statements);
  // Waits until the expression is truthy.
  bool wait_for(const std::string& expression, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Every call the page made through the bridge: [{command, args, at}] in order.
  nlohmann::json calls();
  // Content security policy violations the page reported.
  nlohmann::json violations();
  // The policy header of the last load.
  std::string last_policy() const;

  static constexpr const char* kLabel = "main";

 private:
  struct LoadState {
    int finished = 0;
    int failed = 0;
  };

  platform::GtkWindowShell& shell_;
  std::shared_ptr<LoadState> loads_ = std::make_shared<LoadState>();
  int load_count_ = 0;
};

}  // namespace corvantel::test
