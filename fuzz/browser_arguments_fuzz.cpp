// A browser command as a page sends it: the command name and the JSON body, run through the
// browser panel's argument readers (bounds, scope lists, accounts), the caller check and the
// command bodies, on a window shell that has no tabs. Nothing crashes, and every call is
// answered exactly once with JSON.
//
// Input: the command name, a line feed, then the request body.

#include "browser/browser_commands.hpp"
#include "fuzz_input.hpp"
#include "null_window_shell.hpp"
#include "page_call.hpp"

namespace {

using namespace corvantel;

browser::BrowserServices& services() {
  static bench::NullWindowShell shell;
  static browser::Pages pages;
  static browser::BrowserServices s = [] {
    browser::BrowserServices s;
    s.shell = &shell;
    s.pages = &pages;
    s.timings.tab_wait = std::chrono::milliseconds(1);
    s.check_caller = [](const std::string&) -> Result<void> { return {}; };
    s.post_to_main = [](std::function<void()>) { return false; };
    s.start_thread = [](std::function<void()>) { return true; };
    s.route_external_link = [](const std::string&, const std::string&) {};
    return s;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto in = fuzz::parts(fuzz::as_text(data, size), 2);
  int answers = 0;
  auto call = fuzz::page_call(in[0], in[1], answers);
  if (!call) return 0;
  browser::run_browser_command(std::move(*call), services());
  // A name the panel does not know is answered too, when its dropped reply goes.
  fuzz::require(answers == 1, "answered exactly once");
  return 0;
}
