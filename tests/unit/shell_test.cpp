// The Shell record's test-and-set flags: one quit confirmation and one shutdown, whatever the
// number of threads that ask at once.

#include "core/shell.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace corvantel {
namespace {

TEST(ShellRecord, QuitAndShutdownAreTakenOnceAcrossThreads) {
  Shell shell("  Alt+Space ", Theme::Dark, LanguageChoice::Ko, true);
  std::atomic<int> quits{0};
  std::atomic<int> shutdowns{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&] {
      if (shell.begin_quit()) ++quits;
      if (shell.begin_shutdown()) ++shutdowns;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(shutdowns, 1);
  EXPECT_TRUE(shell.shutting_down());

  // After a cancel the next quit asks again; shutdown is never cleared.
  EXPECT_FALSE(shell.begin_quit());
  shell.cancel_quit();
  EXPECT_TRUE(shell.begin_quit());
  EXPECT_FALSE(shell.begin_shutdown());

  EXPECT_EQ(shell.shortcut(), "  Alt+Space ");
  EXPECT_EQ(shell.theme(), Theme::Dark);
  EXPECT_EQ(shell.language_choice(), LanguageChoice::Ko);
  EXPECT_TRUE(shell.updater_gate());
}

}  // namespace
}  // namespace corvantel
