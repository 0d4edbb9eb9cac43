// The shell's own scheme as the program registers it, loaded by real webviews: host "localhost"
// gets the status page, any other host is refused.

#include "context/shell_scheme.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/gtk_window_shell.hpp"
#include "platform/main_thread.hpp"
#include "support/display.hpp"
#include "support/webview.hpp"

namespace corvantel::context {
namespace {

using namespace std::chrono_literals;

TEST(ShellScheme, ServesItsPagesForHostLocalhostOnly) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  platform::bind_main_thread();
  auto built = build_app_context();
  ASSERT_TRUE(built) << built.error();
  register_shell_scheme(*built);

  platform::GtkWindowShell shell;
  struct Case {
    const char* label;
    const char* url;
    const char* title;
    const char* text;  // the start of the page's text
  };
  const Case cases[] = {
      {"own", "corvantel-shell://localhost/index.html", "Corvantel", nullptr},
      {"other", "corvantel-shell://evil.example/index.html", "", "unknown host"},
      {"upper", "corvantel-shell://LOCALHOST/index.html", "", "unknown host"},
      {"none", "corvantel-shell:///index.html", "", "unknown host"},
  };
  for (const auto& c : cases) {
    bool finished = false;
    platform::WindowSpec spec;
    spec.label = c.label;
    spec.title = c.label;
    spec.url = c.url;
    spec.on_load = [&](const std::string&, platform::LoadEvent event, const std::string&) {
      finished |= event == platform::LoadEvent::Finished || event == platform::LoadEvent::Failed;
    };
    ASSERT_TRUE(shell.create_window(spec)) << c.label;
    ASSERT_TRUE(test::pump_until([&] { return finished; }, 30s)) << c.label;
    auto* view = shell.webview_widget(c.label);
    EXPECT_EQ(test::evaluate_script(view, "document.title").value, c.title) << c.label;
    if (c.text) {
      EXPECT_EQ(test::evaluate_script(view, "document.body ? document.body.innerText.trim() : ''").value, c.text)
          << c.label;
    } else {
      EXPECT_EQ(test::evaluate_script(view, "String(!!document.getElementById('welcome'))").value, "true") << c.label;
    }
  }
}

}  // namespace
}  // namespace corvantel::context
