// A page call after admission: the command name and the JSON body a page sends, read as the
// bridge reads them and run through the gate, the dispatcher, the argument readers, the caller
// check and the shell core's command bodies. Nothing crashes, and every call the dispatcher takes
// is answered exactly once.
//
// Input: the command name, a line feed, then the request body.

#include <nlohmann/json.hpp>

#include "core/dispatcher.hpp"
#include "fuzz_input.hpp"
#include "page_call.hpp"
#include "platform/web_context.hpp"

namespace {

using namespace corvantel;

// Services that answer like a running shell without touching anything: the call comes from the
// status page, so the bodies behind every caller check run.
core::CommandServices& services() {
  static core::CommandServices s = [] {
    core::CommandServices s;
    s.webview_url = [](const std::string&) { return std::optional<std::string>(platform::kStatusPageUrl); };
    s.hosts_registered = [] { return true; };
    s.is_host_origin = [](const std::string&) { return false; };
    s.recent_folders = [] { return std::vector<std::string>{"/", "/tmp"}; };
    s.home_folder = [] { return std::optional<std::string>("/tmp"); };
    s.version = "0.1.0";
    s.shortcut = [] { return std::string("Alt+Shift+Space"); };
    s.settings_theme = [] { return std::string("system"); };
    s.theme_setting = [] { return std::string("system"); };
    s.apply_appearance = [](const std::string&) {};
    s.language_choice = [] { return LanguageChoice::System; };
    s.apply_language = [](LanguageChoice) {};
    s.swap_menu_keys = [](core::MenuKeys keys) { return keys; };
    s.exchange_company_words = [](bool company) { return company; };
    s.set_window_title = [](const std::string&, const std::string&) -> Result<void> { return {}; };
    s.open_folder_path = [](const std::string&) {};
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
  const bool taken = core::invoke_gate(*call, services());
  fuzz::require(taken == call->reply.answered(), "a call the dispatcher takes is answered, any other is left");
  fuzz::require(answers == (taken ? 1 : 0), "answered exactly once");
  return 0;
}
