#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace corvantel::hosts {

struct PageBeat {
  std::chrono::steady_clock::time_point last;
  bool visible = false;
};

// Page heartbeats by webview label; only webviews that sent a beat have a record.
struct PageAlive {
  std::mutex lock;
  std::map<std::string, PageBeat> beats;
};

}  // namespace corvantel::hosts
