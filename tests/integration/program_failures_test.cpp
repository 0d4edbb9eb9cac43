// The real program ending at start-up with a fatal error: one line on stderr and status 101, for
// a display that cannot be opened and for each thread of the start that cannot be started.

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace corvantel {
namespace {

using namespace std::chrono_literals;

constexpr const char* kContextStack = "8388608";  // the context thread's 8 MiB
constexpr const char* kWorkerStack = "2097152";   // the 2 MiB of the shell's own worker threads

TEST(ProgramStartFailures, EachEndsWithItsFatalLineAndStatus101) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    const char* line;
  };
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  // A preloaded library comes before the sanitizer's runtime, which it would otherwise refuse.
  asan += std::string(asan.empty() ? "" : ":") + "verify_asan_link_order=0";
  auto failing = [&](const char* stack, const char* nth) {
    return std::map<std::string, std::string>{{"LD_PRELOAD", CORVANTEL_THREAD_FAILURE},
                                              {"CORVANTEL_TEST_FAIL_THREAD_STACK", stack},
                                              {"CORVANTEL_TEST_FAIL_THREAD_NTH", nth},
                                              {"ASAN_OPTIONS", asan}};
  };
  const Case cases[] = {
      {"no display", {{"DISPLAY", ""}}, "corvantel: fatal: failed to build the Corvantel desktop app: no display to open\n"},
      {"a display that cannot be opened",
       {{"DISPLAY", ":4242"}},
       "corvantel: fatal: failed to build the Corvantel desktop app: cannot open display :4242\n"},
      {"the context thread", failing(kContextStack, "1"), "corvantel: fatal: unable to create thread with 8MiB stack\n"},
      // Setup starts the login-PATH probe first, then the installed-host decision.
      {"the login-PATH probe", failing(kWorkerStack, "1"), "corvantel: fatal: failed to spawn thread\n"},
      {"the installed-host decision", failing(kWorkerStack, "2"), "corvantel: fatal: failed to spawn thread\n"},
  };
  for (const auto& c : cases) {
    test::TempHome home;
    auto env = home.environment();
    env.insert(c.env.begin(), c.env.end());
    auto run = test::run_process({CORVANTEL_BINARY}, env, 60s);
    EXPECT_EQ(run.status.code, 101) << c.name << "\n" << run.err;
    EXPECT_NE(run.err.find(c.line), std::string::npos) << c.name << "\n" << run.err;
    EXPECT_EQ(run.err.find("terminate called"), std::string::npos) << c.name << "\n" << run.err;
  }
}

}  // namespace
}  // namespace corvantel
