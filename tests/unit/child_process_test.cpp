#include "platform/child_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "support/fake_service_tree.hpp"
#include "support/temp_home.hpp"

namespace corvantel::platform {
namespace {

// Reads the child's stderr to its end.
std::string read_all(UniqueFd& fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

ChildCommand shell_script(const std::string& script) {
  ChildCommand command;
  command.program = "/bin/sh";
  command.args = {"-c", script};
  return command;
}

TEST(ChildProcess, ChildGetsArgumentsFolderEnvironmentAndOnlyItsThreeStreams) {
  test::TempHome tree;
  // A descriptor the shell holds without close-on-exec must still not reach the child.
  int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);

  auto command = shell_script(
      "echo \"arg=$1\" >&2; echo \"cwd=$(pwd)\" >&2; echo \"flag=$CHILD_FLAG\" >&2;"
      "echo \"gone=${HOME-unset}\" >&2; echo \"fds=$(ls /proc/self/fd | sort -n | tr '\\n' ' ')\" >&2;"
      "echo stdout-is-discarded");
  command.args.push_back("first");  // becomes $0
  command.args.push_back("second");
  command.cwd = tree.root().string();
  command.env = {{"CHILD_FLAG", "1"}, {"HOME", std::nullopt}};

  auto child = spawn_piped(command);
  ::close(leaky);
  ASSERT_TRUE(child.has_value()) << child.error();
  child->control.reset();
  auto text = read_all(child->output);
  auto status = child->process.wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  EXPECT_NE(text.find("arg=second\n"), std::string::npos) << text;
  EXPECT_NE(text.find("cwd=" + tree.root().string() + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("flag=1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("gone=unset\n"), std::string::npos) << text;
  // ls itself opens one descriptor (3) to read the folder; nothing else may be there.
  EXPECT_NE(text.find("fds=0 1 2 3 \n"), std::string::npos) << text;
  EXPECT_EQ(text.find("stdout-is-discarded"), std::string::npos) << text;
}

TEST(ChildProcess, ChildStartsWithDefaultSignalsAndAnEmptyMaskWhateverTheShellHas) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_pipe {}, old_usr1 {};
  sigaction(SIGPIPE, &ignore, &old_pipe);
  sigaction(SIGUSR1, &ignore, &old_usr1);
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &block, &old_mask);

  auto child = spawn_piped(shell_script("grep -E '^Sig(Blk|Ign)' /proc/self/status >&2"));
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGPIPE, &old_pipe, nullptr);
  sigaction(SIGUSR1, &old_usr1, nullptr);
  ASSERT_TRUE(child.has_value()) << child.error();
  auto text = read_all(child->output);
  child->process.wait();
  EXPECT_NE(text.find("SigBlk:\t0000000000000000"), std::string::npos) << text;
  // glibc's posix_spawn leaves its own two reserved real-time signals (32 and 33) ignored; every
  // program linked with glibc installs its handlers for them at start, so only 1..31 (bits 0..30) matter.
  auto at = text.find("SigIgn:\t");
  ASSERT_NE(at, std::string::npos) << text;
  auto ignored = std::stoull(text.substr(at + 8, 16), nullptr, 16);
  EXPECT_EQ(ignored & 0x7FFFFFFFull, 0u) << text;
}

TEST(ChildProcess, SpawnFailuresAreReportedWithTheSystemsText) {
  struct Case {
    const char* name;
    ChildCommand command;
  };
  ChildCommand missing_program;
  missing_program.program = "/nonexistent/corvantel";
  ChildCommand missing_folder = shell_script("true");
  missing_folder.cwd = "/nonexistent/folder";
  std::vector<Case> cases = {{"missing program", missing_program}, {"missing folder", missing_folder}};
  for (const auto& c : cases) {
    auto child = spawn_piped(c.command);
    ASSERT_FALSE(child.has_value()) << c.name;
    EXPECT_EQ(child.error(), "No such file or directory") << c.name;
  }
}

TEST(ChildProcess, TryWaitSeesTheExitAndASignalledDeathOnlyOnce) {
  auto child = spawn_piped(shell_script("read line; exit 7"));
  ASSERT_TRUE(child.has_value());
  auto running = child->process.try_wait();
  ASSERT_TRUE(running.has_value());
  EXPECT_FALSE(running->has_value()) << "still waiting for its line";
  ASSERT_TRUE(write_control_line(child->control.get(), "go\n"));
  auto status = child->process.wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 7);
  EXPECT_TRUE(status->exited_normally());
  auto again = child->process.try_wait();
  ASSERT_TRUE(again.has_value() && again->has_value()) << "the status is kept once reaped";
  EXPECT_EQ((*again)->code, 7);

  auto killed = spawn_piped(shell_script("sleep 30"));
  ASSERT_TRUE(killed.has_value());
  killed->process.send_signal(SIGKILL);
  auto dead = killed->process.wait();
  ASSERT_TRUE(dead);
  EXPECT_EQ(dead->signal, SIGKILL);
  EXPECT_FALSE(dead->exited_normally());
}

TEST(ChildProcess, WaitForReturnsTheExitWithinItsLimitAndNothingWhileTheChildRuns) {
  using namespace std::chrono_literals;
  auto child = spawn_piped(shell_script("read line; exit 5"));
  ASSERT_TRUE(child.has_value());
  auto running = child->process.wait_for(20ms);
  ASSERT_TRUE(running.has_value()) << running.error();
  EXPECT_FALSE(running->has_value()) << "still waiting for its line when the limit passed";

  // Answered from another thread while this one waits, as a stop waits for SIGTERM to work.
  std::thread answer([&] { write_control_line(child->control.get(), "go\n"); });
  auto ended = child->process.wait_for(60s);
  answer.join();
  ASSERT_TRUE(ended.has_value() && ended->has_value()) << "ended within the limit";
  EXPECT_EQ((*ended)->code, 5);
  EXPECT_FALSE(test::process_exists(child->process.pid())) << "reaped, not left a zombie";
  auto again = child->process.wait_for(0ms);
  ASSERT_TRUE(again.has_value() && again->has_value()) << "the status is kept once reaped";
  EXPECT_EQ((*again)->code, 5);
}

TEST(ChildProcess, WritingToAChildThatClosedItsControlPipeFailsWithoutSigpipe) {
  struct sigaction deflt {};
  deflt.sa_handler = SIG_DFL;
  struct sigaction old {};
  sigaction(SIGPIPE, &deflt, &old);  // the test process would die here if SIGPIPE were raised
  auto child = spawn_piped(shell_script("exec 0<&-; exit 0"));
  ASSERT_TRUE(child.has_value());
  child->process.wait();
  EXPECT_FALSE(write_control_line(child->control.get(), "Stop:\n"));
  sigaction(SIGPIPE, &old, nullptr);
}

}  // namespace
}  // namespace corvantel::platform
