#pragma once
// The fake agent service laid out where the shell looks for the service program:
// <root>/usr/libexec/corvantel/corvantel links to the fixture, beside a shell at
// <root>/usr/bin/corvantel-desktop. Plans go in and records come out of that libexec folder
// (see tests/fixtures/fake_service.cpp for the plan language).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hosts/host_timings.hpp"
#include "support/temp_home.hpp"

namespace corvantel::test {

class TestProcess;

// Host timings shortened for tests against the fake service; stop and drain limits stay generous
// enough for a loaded machine, so children that behave never wait them out.
hosts::HostTimings scaled_host_timings();

struct FakeRecord {
  std::vector<std::pair<std::string, std::string>> items;
  std::vector<std::string> all(const std::string& key) const;
  std::optional<std::string> first(const std::string& key) const;
  bool has(const std::string& key, const std::string& value) const;
  pid_t pid() const;
  // Every item but the environment, one per line, for failure messages.
  std::string summary() const;
};

class FakeServiceTree {
 public:
  FakeServiceTree();
  FakeServiceTree(const FakeServiceTree&) = delete;
  FakeServiceTree& operator=(const FakeServiceTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path shell_program() const { return root_ / "usr/bin/corvantel-desktop"; }
  // What service_executable_for(shell_program()) finds.
  std::filesystem::path service_program() const;
  // A folder to open, created under the root.
  std::filesystem::path folder(const std::string& name) const;
  // Copies the program under test to shell_program(), where it finds the fake service.
  void install_shell() const;

  void plan(const std::string& text) const;           // every run without a plan of its own
  void plan(int run, const std::string& text) const;  // run counted from 1
  int runs() const;
  FakeRecord record(int run) const;
  // Lets a run paused on "await NAME" (or a grandchild of "grandchild-until NAME") go on.
  void release(const std::string& name) const;
  // Waits until run `run` has recorded `key` (with `value` when given).
  bool wait_for(int run, const std::string& key, const std::optional<std::string>& value,
                std::chrono::milliseconds timeout) const;

  // A page the service answers at "/pages/<name>" ("{port}" in it becomes the served port).
  void page(const std::string& name, const std::string& html) const;

  // With the plan line "driver": runs `script` as the body of an async function in the service's
  // own page, after every script handed over before it, and returns what it gave, as JSON
  // {"ok":true,"value":…} or {"ok":false,"value":"<error>"}; none when no answer came in time,
  // or as soon as `program` (the program showing the page, when given) has ended.
  std::optional<std::string> run_in_page(const std::string& script, std::chrono::milliseconds timeout,
                                         TestProcess* program = nullptr);

 private:
  std::filesystem::path dir() const { return root_ / "usr/libexec/corvantel"; }
  TemporaryFolder folder_{"corvantel-fake"};
  std::filesystem::path root_ = made_folder(folder_);
  int scripts_ = 0;
};

// `value` encoded as a page's encodeURIComponent does it.
std::string uri_component(const std::string& value);

// The request line the fake service's page sends to report `value` under `path`:
// "GET /open-folder?%2Fhome%2Fu HTTP/1.1".
std::string page_report(const std::string& path, const std::string& value);

// True while a process with this pid exists (zombies included).
bool process_exists(pid_t pid);
// True when the process is gone or only a zombie waiting to be reaped is left.
bool process_ended(pid_t pid);

}  // namespace corvantel::test
