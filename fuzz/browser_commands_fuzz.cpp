// The browser panel's page commands and its tab labels. Any command name and body is read
// without a crash and answered exactly once (the caller check refuses here, so no tab is made;
// a name the panel does not know is dropped, which answers too);
// a tab label reads back the tab number it was written with, and a label read as a tab of a
// window has that window's form.
//
// Input: a command name, a line feed, a scope or tab label, a line feed, then the request body.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "browser/browser_commands.hpp"
#include "browser/pages.hpp"
#include "fuzz_input.hpp"

namespace {

using namespace corvantel;

constexpr const char* kRefused = "not allowed here";
constexpr std::string_view kCommands[] = {
    "browser_show",  "browser_place",       "browser_hide",       "browser_close",       "browser_close_all",
    "browser_tabs",  "browser_tab_open",    "browser_tab_select", "browser_tab_close",   "browser_media",
    "browser_media_key", "browser_media_names", "browser_media_resumed", "browser_media_accounts",
    "browser_media_sign_out"};

void read_label(std::string_view line) {
  const std::string prefix = browser::make_scope_prefix("main", line);
  fuzz::require(browser::is_window_scope_prefix("main", prefix), "a scope's prefix has the window's form");
  if (auto tab = browser::parse_tab_label(prefix, prefix + std::string(line))) {
    const std::string label = browser::tab_label(prefix, *tab);
    fuzz::require(browser::parse_tab_label(prefix, label) == tab, "a written tab label reads its number");
    fuzz::require(browser::is_window_tab_label("main", label), "a tab label has the window's form");
  }
  if (browser::is_window_tab_label("main", line)) {
    fuzz::require(line.starts_with("browser-main-"), "a window's tab label names the window");
    fuzz::require(!browser::is_window_tab_label("main-2", line), "a label belongs to one window");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto in = fuzz::parts(fuzz::as_text(data, size), 3);
  read_label(in[1]);

  static browser::Pages pages;
  static const browser::BrowserServices services = [] {
    browser::BrowserServices s;
    s.pages = &pages;
    s.check_caller = [](const std::string&) -> Result<void> { return std::unexpected(std::string(kRefused)); };
    return s;
  }();
  int answers = 0;
  std::string error;
  core::Invocation call;
  call.name = std::string(in[0]);
  call.label = "main";
  call.window_label = "main";
  call.body = std::string(in[2]);
  call.reply = platform::IpcReply([&](bool ok, std::string json) {
    ++answers;
    const auto answer = nlohmann::json::parse(json, nullptr, false);
    fuzz::require(!ok && answer.is_string(), "every answer here is an error text");
    error = answer.get<std::string>();
  });
  auto parsed = nlohmann::json::parse(in[2].empty() ? std::string_view("{}") : in[2], nullptr, false);
  if (!parsed.is_discarded()) call.payload = std::move(parsed);
  const bool known = std::ranges::find(kCommands, call.name) != std::end(kCommands);
  browser::run_browser_command(std::move(call), services);
  fuzz::require(answers == 1, "answered exactly once");
  fuzz::require(!known || error != platform::IpcReply::kDroppedCall, "every command is answered by its reader or check");
  return 0;
}
