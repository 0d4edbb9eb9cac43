#include "support/fake_service_tree.hpp"

#include <signal.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "hosts/service_executable.hpp"
#include "support/process.hpp"
#include "support/temp_home.hpp"

namespace corvantel::test {

hosts::HostTimings scaled_host_timings() {
  using namespace std::chrono_literals;
  hosts::HostTimings t;
  t.restart_delay = 50ms;
  t.back_off_unit = 20ms;
  t.stop_grace = 1000ms;
  t.drain_timeout = 1500ms;
  t.poll_interval = 10ms;
  return t;
}

std::vector<std::string> FakeRecord::all(const std::string& key) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : items)
    if (k == key) out.push_back(v);
  return out;
}

std::optional<std::string> FakeRecord::first(const std::string& key) const {
  for (const auto& [k, v] : items)
    if (k == key) return v;
  return std::nullopt;
}

bool FakeRecord::has(const std::string& key, const std::string& value) const {
  for (const auto& [k, v] : items)
    if (k == key && v == value) return true;
  return false;
}

pid_t FakeRecord::pid() const {
  auto text = first("pid");
  return text ? static_cast<pid_t>(std::stol(*text)) : -1;
}

std::string FakeRecord::summary() const {
  std::string out;
  for (const auto& [k, v] : items)
    if (k != "env") out += k + "=" + v + "\n";
  return out;
}

std::string uri_component(const std::string& value) {
  static constexpr std::string_view kKept = "-_.!~*'()";
  std::string encoded;
  for (unsigned char c : value) {
    if (std::isalnum(c) || kKept.find(static_cast<char>(c)) != std::string_view::npos) {
      encoded.push_back(static_cast<char>(c));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      encoded += hex;
    }
  }
  return encoded;
}

std::string page_report(const std::string& path, const std::string& value) {
  return "GET " + path + "?" + uri_component(value) + " HTTP/1.1";
}

void FakeServiceTree::install_shell() const {
  std::filesystem::copy_file(CORVANTEL_BINARY, shell_program());
  std::filesystem::permissions(shell_program(), std::filesystem::perms::owner_all);
}

FakeServiceTree::FakeServiceTree() {
  std::filesystem::create_directories(root_ / "usr/bin");
  std::filesystem::create_directories(dir());
  std::filesystem::create_symlink(CORVANTEL_FAKE_SERVICE, dir() / "corvantel");
}

std::filesystem::path FakeServiceTree::service_program() const {
  return hosts::service_executable_for(shell_program());
}

std::filesystem::path FakeServiceTree::folder(const std::string& name) const {
  auto path = root_ / "folders" / name;
  std::filesystem::create_directories(path);
  return path;
}

void FakeServiceTree::plan(const std::string& text) const { write_file(dir() / "plan", text); }

void FakeServiceTree::plan(int run, const std::string& text) const {
  write_file(dir() / ("plan." + std::to_string(run)), text);
}

void FakeServiceTree::release(const std::string& name) const { write_file(dir() / name, ""); }

int FakeServiceTree::runs() const {
  auto text = read_file(dir() / "runs");
  return text.empty() ? 0 : std::atoi(text.c_str());
}

FakeRecord FakeServiceTree::record(int run) const {
  FakeRecord record;
  std::ifstream in(dir() / ("record." + std::to_string(run)));
  for (std::string line; std::getline(in, line);) {
    auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    record.items.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return record;
}

bool FakeServiceTree::wait_for(int run, const std::string& key, const std::optional<std::string>& value,
                               std::chrono::milliseconds timeout) const {
  return wait_until(
      [&] {
        auto r = record(run);
        return value ? r.has(key, *value) : r.first(key).has_value();
      },
      timeout);
}

void FakeServiceTree::page(const std::string& name, const std::string& html) const {
  write_file(dir() / "pages" / name, html);
}

std::optional<std::string> FakeServiceTree::run_in_page(const std::string& script, std::chrono::milliseconds timeout,
                                                        TestProcess* program) {
  const auto folder = dir() / "driver";
  const std::string n = std::to_string(++scripts_);
  // Renamed into place, so the page never reads half a script.
  write_file(folder / (n + ".part"), script);
  std::filesystem::rename(folder / (n + ".part"), folder / (n + ".js"));
  const auto result = folder / (n + ".result");
  using namespace std::chrono_literals;
  const auto answered = [&] { return std::filesystem::exists(result); };
  wait_until([&] { return answered() || (program != nullptr && program->wait_for_exit(0ms).has_value()); }, timeout);
  if (!answered()) return std::nullopt;
  return read_file(result);
}

bool process_exists(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

bool process_ended(pid_t pid) {
  if (!process_exists(pid)) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  return close == std::string::npos || (close + 2 < text.size() && text[close + 2] == 'Z');
}

}  // namespace corvantel::test
