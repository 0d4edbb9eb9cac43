#include "support/program_fixture.hpp"

namespace corvantel::test {

void ProgramFixture::SetUp() {
  // The shell finds the service beside its own path, so the program runs from the tree.
  tree.install_shell();
  tree.plan("serve\nsay App: http://127.0.0.1:{port}/\nwait\n");
  env = home.environment();
  env["XDG_SESSION_TYPE"] = "x11";
}

}  // namespace corvantel::test
