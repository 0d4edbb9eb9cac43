// Program entry before the toolkit starts: the --cli passthrough and --notice run the real
// binary, since they end the process before any display is needed.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <fstream>

#include "app/app_main.hpp"
#include "core/app.hpp"
#include "core/login.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace corvantel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kAloneLine = "Only the macOS app shows a notice for the background service\n";
constexpr const char* kTakeBackLine = "Only the macOS app takes back a notice for the background service\n";
constexpr const char* kUsageLine = "--notice takes a notice as JSON\n";

TEST(NoticeOption, AnswersFromTheFirstNoticeAnywhereOnTheLine) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* line;
    int status;
  };
  const Case cases[] = {
      {"empty object takes back", {"--notice", "{}"}, kTakeBackLine, 1},
      {"alone record", {"--notice", R"({"title": "Done"})"}, kAloneLine, 1},
      {"after a folder, array form", {"/some/folder", "--notice", R"(["Done"])"}, kAloneLine, 1},
      {"repeated title is no alone record", {"--notice", R"({"title": "a", "title": "b"})"}, kTakeBackLine, 1},
      {"the next argument is the notice even when it is an option", {"--notice", "--at-login"}, kUsageLine, 2},
      {"last on the line", {"--notice"}, kUsageLine, 2},
      {"not JSON", {"--notice", "hello"}, kUsageLine, 2},
      {"not UTF-8 is not JSON", {"--notice", "{\"title\": \"\xff\"}"}, kUsageLine, 2},
      {"only the first counts", {"--notice", "{}", "--notice", "x"}, kTakeBackLine, 1},
      {"--cli later on the line is no passthrough", {"x", "--cli", "--notice", "[]"}, kTakeBackLine, 1},
  };
  test::TempHome home;
  for (const auto& c : cases) {
    std::vector<std::string> argv{CORVANTEL_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto run = test::run_process(argv, home.environment(), 20s);
    EXPECT_EQ(run.status.code, c.status) << c.name << "\n" << run.err;
    // No policy file on a test machine: nothing but the answer.
    EXPECT_EQ(run.err, c.line) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
  }
}

// A copy of the shell in a folder of its own, beside a service program that reports what it got.
class CliPassthrough : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = home_.root() / "bin";
    fs::create_directories(bin_);
    fs::copy_file(CORVANTEL_BINARY, shell(), fs::copy_options::overwrite_existing);
    ::chmod(shell().c_str(), 0755);
  }
  fs::path shell() const { return bin_ / "corvantel-desktop"; }
  void install_service() const {
    const fs::path service = bin_ / "corvantel";
    test::write_file(service,
                     "#!/bin/sh\n"
                     "echo \"pid $$\"\n"
                     "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
                     // Read with builtins only: while the shell forks a command it blocks
                     // every signal for a moment, which a command reading its status could see.
                     "while IFS= read -r line; do case \"$line\" in SigBlk:*|SigIgn:*) "
                     "printf '%s\\n' \"$line\";; esac; done < /proc/$$/status\n");
    ::chmod(service.c_str(), 0755);
  }

  test::TempHome home_;
  fs::path bin_;
};

TEST_F(CliPassthrough, ReplacesTheProcessWithArgumentsUnchangedAndDefaultSignals) {
  install_service();
  // Start the shell with SIGINT ignored, as a background job would: the service must not
  // inherit that, nor the shell's own ignored SIGPIPE.
  std::vector<std::string> argv{
      "/bin/sh", "-c", "trap '' INT; exec \"$0\" \"$@\"", shell().string(), "--cli", "a b", "\xff\xfe", "--notice",
      "{}",      ""};
  test::TestProcess process(argv, home_.environment());
  auto status = process.wait_for_exit(20s);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0) << process.stderr_text();
  EXPECT_EQ(process.stdout_text(), "pid " + std::to_string(process.pid()) +
                                       "\n[a b]\n[\xff\xfe]\n[--notice]\n[{}]\n[]\n"
                                       "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
  EXPECT_EQ(process.stderr_text(), "");
}

TEST_F(CliPassthrough, AloneRunsTheServiceWithoutArguments) {
  install_service();
  auto run = test::run_process({shell().string(), "--cli"}, home_.environment(), 20s);
  EXPECT_EQ(run.status.code, 0) << run.err;
  EXPECT_EQ(run.out.find('['), std::string::npos) << run.out;
}

TEST_F(CliPassthrough, WithoutTheServiceProgramExitsWith127) {
  auto run = test::run_process({shell().string(), "--cli", "--notice", "{}"}, home_.environment(), 20s);
  EXPECT_EQ(run.status.code, 127);
  EXPECT_EQ(run.err, "Could not run " + (bin_ / "corvantel").string() + ": No such file or directory\n");
}

TEST(EntryArguments, NoticeAndAtLoginMatchWholeArgumentsOnly) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::optional<std::string>> notice;
    bool at_login;
  };
  const Case cases[] = {
      {"nothing", {"prog"}, std::nullopt, false},
      {"notice with value", {"prog", "--notice", "{}"}, std::optional<std::string>("{}"), false},
      {"notice last", {"prog", "--notice"}, std::optional<std::string>(), false},
      {"prefix is not the option", {"prog", "--notice=1", "--at-login=1", "--AT-LOGIN"}, std::nullopt, false},
      {"at-login anywhere", {"prog", "/f", "--at-login"}, std::nullopt, true},
      {"program name counts", {"--at-login"}, std::nullopt, true},
      {"program name scanned for notice", {"--notice", "x"}, std::optional<std::string>("x"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_notice_argument(c.args), c.notice) << c.name;
    EXPECT_EQ(has_at_login_argument(c.args), c.at_login) << c.name;
  }
}

TEST(EntryStates, RegistersTheFourteenStatesInOrder) {
  App app;
  register_start_states(app, true);
  EXPECT_TRUE(app.states.state<LoginStart>().at_login.load());
  EXPECT_EQ(app.states.registration_order().size(), 14u);
  const auto order = app.states.registration_order();
  const char* expected[] = {"LoginStart", "Notifications", "Meetings",  "Permissions", "FirstRunWindow",
                            "Updates",    "Saved",         "Joining",   "Connecting",  "Panel",
                            "Quick",      "Pages",         "PageAlive", "Allowed"};
  for (std::size_t i = 0; i < order.size() && i < std::size(expected); ++i) {
    EXPECT_NE(order[i].find(expected[i]), std::string::npos) << "position " << i << ": " << order[i];
  }
}

TEST(EntryContextThread, RunsOnAnEightMebibyteStackAndIsJoined) {
  std::size_t stack_bytes = 0;
  bool other_thread = false;
  const auto caller = pthread_self();
  run_on_large_stack([&] {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack_bytes);
    pthread_attr_destroy(&attr);
    other_thread = !pthread_equal(pthread_self(), caller);
  });
  // Set only by the body, so seeing them here also shows the thread was joined.
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack_bytes, 8u * 1024 * 1024);
}

}  // namespace
}  // namespace corvantel
