#include "base/states.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace corvantel {
namespace {

struct LoginStart {
  std::atomic<bool> at_login;
  explicit LoginStart(bool v) : at_login(v) {}
};
struct Hosts {
  int marker = 0;
};
struct Shell {
  int marker = 0;
};

TEST(StateRegistry, KeepsRegistrationOrderAndHandsOutTheSameRecord) {
  StateRegistry registry;
  auto& login = registry.manage<LoginStart>(true);
  registry.manage<Hosts>(Hosts{7});
  EXPECT_EQ(&login, &registry.state<LoginStart>());
  EXPECT_TRUE(registry.state<LoginStart>().at_login.exchange(false));
  EXPECT_FALSE(registry.state<LoginStart>().at_login.load());
  EXPECT_EQ(registry.state<Hosts>().marker, 7);
  EXPECT_EQ(registry.registration_order(),
            (std::vector<std::string>{"corvantel::(anonymous namespace)::LoginStart",
                                      "corvantel::(anonymous namespace)::Hosts"}));
}

TEST(StateRegistry, RunningRegistrationKeepsTheFirstRecordSilently) {
  StateRegistry registry;
  registry.manage_running<Shell>(Shell{1});
  auto& kept = registry.manage_running<Shell>(Shell{2});
  EXPECT_EQ(kept.marker, 1);
  EXPECT_EQ(registry.state<Shell>().marker, 1);
  EXPECT_EQ(registry.registration_order().size(), 1u);
}

TEST(StateRegistry, TryingLookupOfAnUnmanagedTypeGivesNone) {
  StateRegistry registry;
  EXPECT_EQ(registry.try_state<Shell>(), nullptr);
}

TEST(StateRegistryDeathTest, DoubleBuildTimeRegistrationStopsNamingTheType) {
  // Other tests in this process leave threads running; re-executing is the fork-safe style.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StateRegistry registry;
        registry.manage<Hosts>();
        registry.manage<Hosts>();
      },
      testing::ExitedWithCode(101), "Hosts is already being managed");
}

TEST(StateRegistryDeathTest, PlainLookupBeforeRegistrationStopsNamingTheType) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StateRegistry registry;
        registry.state<Shell>();
      },
      testing::ExitedWithCode(101), "Shell was asked for before it was managed");
}

TEST(StateRegistry, LookupsFromManyThreadsSeeOneRecordWhileAnotherIsRegistered) {
  StateRegistry registry;
  auto& hosts = registry.manage<Hosts>();
  std::atomic<bool> wrong{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 8; ++i) {
    readers.emplace_back([&] {
      for (int n = 0; n < 20000; ++n) {
        if (&registry.state<Hosts>() != &hosts) wrong = true;
        registry.try_state<Shell>();
      }
    });
  }
  registry.manage_running<Shell>();
  for (auto& t : readers) t.join();
  EXPECT_FALSE(wrong.load());
  EXPECT_NE(registry.try_state<Shell>(), nullptr);
}

}  // namespace
}  // namespace corvantel
