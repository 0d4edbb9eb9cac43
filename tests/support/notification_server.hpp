#pragma once
// A stand-in for the desktop's notification server on the test's private session bus: it owns
// org.freedesktop.Notifications, answers GetCapabilities (with or without "body-markup") and
// records every Notify call's arguments as GVariant text.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _GMainLoop GMainLoop;

namespace corvantel::test {

// Runs on its own thread and connection, so the shell's blocking calls can be answered.
class StandInNotificationServer {
 public:
  explicit StandInNotificationServer(bool body_markup);
  ~StandInNotificationServer();
  StandInNotificationServer(const StandInNotificationServer&) = delete;
  StandInNotificationServer& operator=(const StandInNotificationServer&) = delete;

  std::vector<std::string> calls();

 private:
  void run();

  bool body_markup_;
  std::thread thread_;
  std::atomic<bool> ready_{false};
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace corvantel::test
