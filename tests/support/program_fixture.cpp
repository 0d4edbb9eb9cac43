#include "support/program_fixture.hpp"

#include <signal.h>

namespace corvantel::test {

void ProgramFixture::SetUp() {
  // The shell finds the service beside its own path, so the program runs from the tree.
  tree.install_shell();
  tree.plan("serve\nsay App: http://127.0.0.1:{port}/\nwait\n");
  env = home.environment();
  env["XDG_SESSION_TYPE"] = "x11";
}

void ProgramFixture::TearDown() {
  if (!shell) return;
  shell->send_signal(SIGTERM);
  shell->wait_for_exit(std::chrono::seconds(20));
}

void ProgramFixture::start_shell(const std::vector<std::string>& args) {
  std::vector<std::string> argv{tree.shell_program().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  shell = std::make_unique<TestProcess>(argv, env);
}

nlohmann::json ProgramFixture::page(const std::string& script, std::chrono::milliseconds timeout) {
  auto result = tree.run_in_page(script, timeout, shell.get());
  return result ? nlohmann::json::parse(*result) : nlohmann::json::object();
}

nlohmann::json ProgramFixture::invoke(const std::string& command, const nlohmann::json& args) {
  auto result = page("try { return {value: await window.corvantelShell.invoke(" + nlohmann::json(command).dump() +
                     ", " + args.dump() + ")}; } catch (e) { return {error: String(e)}; }");
  return result.value("value", nlohmann::json::object());
}

void ProgramFixture::settle() {
  page("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
}

std::optional<Box> ProgramFixture::mark_page_corner() {
  page(std::string(R"(
    if (!document.getElementById('corner-marker')) {
      const marker = document.createElement('div');
      marker.id = 'corner-marker';
      marker.style.cssText = 'position:fixed;left:0;top:0;width:6px;height:6px;z-index:9;background:)") +
       kPageCornerColour + R"(';
      document.body.appendChild(marker);
    })");
  std::optional<Box> found;
  wait_until(
      [&] {
        auto image = ScreenImage::capture();
        found = image ? image->find(kPageCornerColour) : std::nullopt;
        return found.has_value();
      },
      std::chrono::seconds(30));
  return found;
}

}  // namespace corvantel::test
