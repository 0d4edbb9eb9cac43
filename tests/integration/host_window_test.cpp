// A real window goes from the status page to the fake service's page when it announces itself.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include "hosts/host_status.hpp"
#include "hosts/host_stop.hpp"
#include "hosts/hosts.hpp"
#include "platform/gtk_window_shell.hpp"
#include "platform/main_thread.hpp"
#include "platform/web_context.hpp"
#include "support/display.hpp"
#include "support/fake_service_tree.hpp"

namespace corvantel::hosts {
namespace {

using namespace std::chrono_literals;

std::string page_title(platform::GtkWindowShell& shell, const std::string& label) {
  const char* title = webkit_web_view_get_title(shell.webview_widget(label));
  return title ? title : "";
}

TEST(HostWindow, TheWindowLeavesTheStatusPageForTheServicesPageWhenItAnnouncesItself) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  ::signal(SIGPIPE, SIG_IGN);
  platform::bind_main_thread();
  platform::register_scheme(platform::kShellScheme, [](const platform::SchemeRequest&) {
    return platform::SchemeResponse{200, "text/html", "<!doctype html><title>Status</title><p>starting", {}};
  });

  test::FakeServiceTree tree;
  tree.plan("sleep 300\nserve\nsay App: http://127.0.0.1:{port}/\nwait\n");
  platform::GtkWindowShell shell;
  platform::WindowSpec spec;
  spec.label = "main";
  spec.title = "Corvantel";
  spec.url = platform::kStatusPageUrl;
  ASSERT_TRUE(shell.create_window(spec));
  ASSERT_TRUE(test::pump_until([&] { return page_title(shell, "main") == "Status"; }, 30s));

  HostServices services;
  services.shell = &shell;
  services.service_program = [&] { return tree.service_program(); };
  services.config_folder = [&] { return std::optional(tree.root() / "config"); };
  services.login_path = std::make_shared<LoginPathCell>();
  services.login_path->set(std::nullopt);
  auto installed = std::make_shared<InstalledHostCell>();
  installed->set(std::nullopt);
  {
    Hosts hosts(services, installed, true);
    start_host(hosts, "main", tree.folder("site"), false);
    EXPECT_EQ(shell.webview_url("main"), platform::kStatusPageUrl) << "the status page stays while the host starts";

    ASSERT_TRUE(tree.wait_for(1, "port", std::nullopt, 10s));
    const auto port = *tree.record(1).first("port");
    const auto page = "http://127.0.0.1:" + port + "/";
    EXPECT_TRUE(test::pump_until([&] { return page_title(shell, "main") == "Fake service " + port; }, 30s))
        << "title: " << page_title(shell, "main");
    EXPECT_EQ(shell.webview_url("main"), page);
    EXPECT_TRUE(shows_host_page(hosts, "main"));
    shutdown_hosts(hosts);
  }
}

}  // namespace
}  // namespace corvantel::hosts
