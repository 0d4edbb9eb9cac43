#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace corvantel::browser {

// Browser tab bookkeeping: tab time stamps, scopes and hidden scopes, each under its own lock.
struct Pages {
  std::mutex stamps_lock;
  std::map<std::string, std::chrono::steady_clock::time_point> stamps;
  std::mutex scopes_lock;
  std::map<std::string, std::set<std::string>> scopes;
  std::mutex hidden_lock;
  std::set<std::string> hidden;
};

}  // namespace corvantel::browser
