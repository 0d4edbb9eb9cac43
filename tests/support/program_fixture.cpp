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

}  // namespace corvantel::test
