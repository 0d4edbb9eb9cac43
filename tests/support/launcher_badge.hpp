#pragma once
// Records the launcher-entry `Update` signals on the session bus (the launcher badge), for tests.

#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;

namespace corvantel::test {

class LauncherBadgeUpdates {
 public:
  LauncherBadgeUpdates();
  ~LauncherBadgeUpdates();
  LauncherBadgeUpdates(const LauncherBadgeUpdates&) = delete;
  LauncherBadgeUpdates& operator=(const LauncherBadgeUpdates&) = delete;

  bool connected() const { return bus_ != nullptr; }
  // Each signal's arguments as GVariant text, in arrival order; filled while the default main
  // context runs.
  const std::vector<std::string>& seen() const { return seen_; }
  // Until every signal the bus sent before this call has been recorded.
  void settle();

 private:
  GDBusConnection* bus_ = nullptr;
  unsigned subscription_ = 0;
  std::vector<std::string> seen_;
};

}  // namespace corvantel::test
