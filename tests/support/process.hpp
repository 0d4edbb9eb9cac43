#pragma once
// Child processes for tests: the real binary, the fake service, xdotool, import.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_home.hpp"

namespace corvantel::test {

struct ExitStatus {
  int code = -1;    // exit code, or -1 when killed by a signal
  int signal = 0;   // terminating signal, or 0
};

// A started process; stdout and stderr go to files. Destruction kills and reaps it.
class TestProcess {
 public:
  TestProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra_env = {},
              const std::filesystem::path& cwd = {});
  ~TestProcess();
  TestProcess(const TestProcess&) = delete;
  TestProcess& operator=(const TestProcess&) = delete;

  pid_t pid() const { return pid_; }
  void send_signal(int signal) const;
  // Waits for the exit up to `timeout`; none when it is still running then.
  std::optional<ExitStatus> wait_for_exit(std::chrono::milliseconds timeout);
  std::string stdout_text() const;
  std::string stderr_text() const;

 private:
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  TemporaryFolder out_folder_{"corvantel-proc"};
  std::filesystem::path out_dir_ = made_folder(out_folder_);
};

// Runs to completion (killed after `timeout`) and returns status, stdout and stderr.
struct Finished {
  ExitStatus status;
  std::string out;
  std::string err;
};
Finished run_process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra_env = {},
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Polls `condition` every 20 ms until it holds or `timeout` passes.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// Saves a PNG of the whole test display under the build's test-output folder; returns its path.
std::filesystem::path screenshot(const std::string& name);

// The pixel colour at (x, y) of a PNG as "#RRGGBB", or empty when it cannot be read.
std::string pixel_colour(const std::filesystem::path& png, int x, int y);

}  // namespace corvantel::test
