#pragma once
// The real program installed beside the fake agent service, with a HOME of its own, for tests
// that start it as a user would. The service serves its page and announces it.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/fake_service_tree.hpp"
#include "support/temp_home.hpp"

namespace corvantel::test {

class ProgramFixture : public testing::Test {
 protected:
  void SetUp() override;

  TempHome home;
  FakeServiceTree tree;
  // The program's environment: the HOME above on an X11 session.
  std::map<std::string, std::string> env;
};

}  // namespace corvantel::test
