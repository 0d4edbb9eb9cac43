#pragma once
// The self-update record of the process: the update that waits to be installed, the progress of a
// running download and the version the user put off, and the small status the app page derives
// from them. Nothing of it is written to disk: every start begins with nothing ready.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/result.hpp"

namespace corvantel::update {

inline constexpr const char* kPhaseNone = "none";
inline constexpr const char* kPhaseGetting = "getting";
inline constexpr const char* kPhaseReady = "ready";

// A release the feed offered, as the check found it. `version` and `current` are what the shell
// shows; the address and the signature go back to the download and the verification unchanged.
struct FoundUpdate {
  std::string version;  // the release offered, normalised (no leading "v")
  std::string current;  // the running version the check compared against
  std::string download_url;
  std::string signature;  // the release's minisign signature, as the feed gave it
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
};

// A downloaded release whose signature verified.
struct ReadyUpdate {
  FoundUpdate update;
  std::string contents;
};

struct UpdateProgress {
  std::string version;
  std::string current;
  std::string phase = kPhaseGetting;
  std::uint8_t percent = 0;
};

struct UpdateState {
  std::optional<ReadyUpdate> ready;
  std::optional<UpdateProgress> progress;
  std::optional<std::string> later;  // the version put off with update_later
};

// What the page sees.
struct UpdateStatus {
  std::string version;
  std::string current;
  std::string phase = kPhaseNone;
  std::uint8_t percent = 0;
};

// The managed state. The two locks are never held together, and neither across a push, a
// verification, an install, a dialog or network I/O.
class Updates {
 public:
  // Runs `fn` on the update state under its lock and returns what it returns.
  template <typename Fn>
  auto with_state(Fn&& fn) {
    std::lock_guard lock(state_mutex_);
    return std::forward<Fn>(fn)(state_);
  }

  // Runs `fn` while no other push runs. A push reads the state and sends it inside `fn`, so the
  // page gets pushes in the order their states were read, and the last one shows the state as it
  // is now. Sending only queues work for the main thread, so this never waits on that thread.
  template <typename Fn>
  void one_push_at_a_time(Fn&& fn) {
    std::lock_guard lock(push_mutex_);
    std::forward<Fn>(fn)();
  }

  // Stores `line` as the last logged line; false when it already was (the log file skips it).
  bool exchange_last_line(const std::string& line) {
    std::lock_guard lock(last_line_mutex_);
    if (last_line_ == line) return false;
    last_line_ = line;
    return true;
  }

 private:
  std::mutex last_line_mutex_;
  std::optional<std::string> last_line_;
  std::mutex state_mutex_;
  UpdateState state_;
  std::mutex push_mutex_;  // taken before state_mutex_, never after
};

// Ready and not put off: "ready" at 100; else a running download's progress; else "none".
UpdateStatus build_update_status(const UpdateState& state);

// One compact object, keys in the order "phase", "version", "current", "percent".
Result<std::string> encode_update_status(const UpdateStatus& status);

}  // namespace corvantel::update
