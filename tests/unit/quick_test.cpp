// The Quick Ask address; the window's flows with hosts are in the integration tests.

#include "desktop/quick.hpp"

#include <gtest/gtest.h>

namespace corvantel::desktop {
namespace {

TEST(QuickUrl, AppendsTheQuickQueryToTheHostsQueryAndKeepsTheFragment) {
  struct Case {
    const char* address;
    const char* expected;
  };
  const Case cases[] = {
      {"http://127.0.0.1:4100/?token=s3cret", "http://127.0.0.1:4100/?token=s3cret&quick=1&session=quick"},
      {"http://127.0.0.1:4100/", "http://127.0.0.1:4100/?&quick=1&session=quick"},
      {"http://127.0.0.1:4100/app?", "http://127.0.0.1:4100/app?&quick=1&session=quick"},
      {"http://127.0.0.1:4100/app#inbox", "http://127.0.0.1:4100/app?&quick=1&session=quick#inbox"},
      {"http://127.0.0.1:4100/?a=1&b=2#x?y", "http://127.0.0.1:4100/?a=1&b=2&quick=1&session=quick#x?y"},
  };
  for (const auto& c : cases) EXPECT_EQ(quick_url(c.address), c.expected) << c.address;
}

}  // namespace
}  // namespace corvantel::desktop
