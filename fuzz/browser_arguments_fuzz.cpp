// A browser command as a page sends it: the command name and the JSON body, run through the
// browser panel's argument readers (bounds, scope lists, accounts), the caller check and the
// command bodies, on a window shell whose window has no tabs. Nothing crashes, and every call is
// answered exactly once with JSON.
//
// Input: the command name, a line feed, then the request body.

#include <nlohmann/json.hpp>

#include "browser/browser_commands.hpp"
#include "fuzz_input.hpp"

namespace {

using namespace corvantel;

// One window, "main", and no child webviews: every request is accepted and does nothing.
class QuietShell final : public platform::WindowShell {
 protected:
  bool create_window_impl(const platform::WindowSpec&) override { return false; }
  void show_impl(const std::string&) override {}
  void hide_impl(const std::string&) override {}
  void focus_impl(const std::string&) override {}
  void minimize_impl(const std::string&) override {}
  void close_impl(const std::string&) override {}
  void set_title_impl(const std::string&, const std::string&) override {}
  void set_background_impl(const std::string&, const std::string&) override {}
  void eval_impl(const std::string&, const std::string&) override {}
  void navigate_impl(const std::string&, const std::string&) override {}
  void reload_impl(const std::string&) override {}
  std::optional<std::string> webview_url_impl(const std::string&) const override { return std::nullopt; }
  bool has_window_impl(const std::string& label) const override { return label == "main"; }
  std::vector<std::string> window_labels_impl() const override { return {"main"}; }
};

browser::BrowserServices& services() {
  static QuietShell shell;
  static browser::Pages pages;
  static browser::BrowserServices s = [] {
    browser::BrowserServices s;
    s.shell = &shell;
    s.pages = &pages;
    s.timings.tab_wait = std::chrono::milliseconds(1);
    s.check_caller = [](const std::string&) -> Result<void> { return {}; };
    s.post_to_main = [](std::function<void()>) { return false; };
    s.start_thread = [](std::function<void()>) {};
    s.route_external_link = [](const std::string&, const std::string&) {};
    return s;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto in = fuzz::parts(fuzz::as_text(data, size), 2);
  int answers = 0;
  core::Invocation call;
  call.name = std::string(in[0]);
  call.label = "main";
  call.window_label = "main";
  call.body = std::string(in[1]);
  call.reply = platform::IpcReply([&answers](bool, std::string json) {
    ++answers;
    fuzz::require(nlohmann::json::accept(json), "every answer is JSON");
  });
  if (in[1].empty()) {
    call.payload = nlohmann::json::object();
  } else {
    auto parsed = nlohmann::json::parse(in[1], nullptr, false);
    if (!parsed.is_discarded()) call.payload = std::move(parsed);
  }
  browser::run_browser_command(std::move(call), services());
  // A name the panel does not know is answered too, when its dropped reply goes.
  fuzz::require(answers == 1, "answered exactly once");
  return 0;
}
