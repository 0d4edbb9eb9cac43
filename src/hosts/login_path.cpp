#include "hosts/login_path.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

#include "base/file_io.hpp"
#include "platform/appimage_env.hpp"
#include "platform/child_process.hpp"
#include "platform/threads.hpp"

namespace corvantel::hosts {
namespace {

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos; }

std::string trim(std::string_view text) {
  auto begin = text.find_first_not_of(" \t\n\r\f\v");
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(" \t\n\r\f\v");
  return std::string(text.substr(begin, end - begin + 1));
}

std::optional<std::string> utf8_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !g_utf8_validate(value, -1, nullptr)) return std::nullopt;
  return std::string(value);
}

// The cache as the probe finds it: its trimmed list (none when missing, blank or not UTF-8), and
// whether the shell may write it: not when something is there that cannot be read (a FIFO, a
// device, an oversized file).
struct Cache {
  std::optional<std::string> list;
  bool writable = true;
};

Cache read_cache(const std::filesystem::path& file) {
  auto content = read_file_if_present(file);
  if (!content) return {std::nullopt, false};
  if (!*content || !g_utf8_validate((*content)->data(), static_cast<gssize>((*content)->size()), nullptr)) return {};
  std::string trimmed = trim(**content);
  if (trimmed.empty()) return {};
  return {std::move(trimmed)};
}

void write_cache(const std::filesystem::path& file, const std::string& path_value) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (!error) replace_file(file, path_value + "\n");  // a failure only costs the next run's head start
}

// Reads the child's output to its end, or until the deadline. None on time-out.
std::optional<std::string> read_until_end(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string output;
  char buffer[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  if (!g_utf8_validate(output.data(), static_cast<gssize>(output.size()), nullptr)) return std::string();
  return output;
}

}  // namespace

std::string merge_path_lists(std::string_view first, std::optional<std::string_view> second) {
  std::set<std::string_view> seen;
  std::string merged;
  auto take = [&](std::string_view list) {
    std::size_t start = 0;
    for (;;) {
      auto colon = list.find(':', start);
      auto part = list.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
      if (!part.empty() && seen.insert(part).second) {
        if (!merged.empty()) merged.push_back(':');
        merged.append(part);
      }
      if (colon == std::string_view::npos) return;
      start = colon + 1;
    }
  };
  take(first);
  if (second) take(*second);
  return merged;
}

std::optional<std::string> login_path_command(std::string_view name) {
  const std::string marker(kLoginPathMarker);
  if (name.size() >= 4 && name.starts_with("fish")) {
    return "printf '%s' " + marker + " (string join : $PATH) " + marker;
  }
  for (std::string_view known : {"sh", "zsh", "ksh", "bash", "mksh", "dash"}) {
    if (name == known) return "printf '%s%s%s' " + marker + " \"$PATH\" " + marker;
  }
  return std::nullopt;
}

std::optional<std::string> extract_login_path(std::string_view output) {
  auto first = output.find(kLoginPathMarker);
  if (first == std::string_view::npos) return std::nullopt;
  auto rest = output.substr(first + kLoginPathMarker.size());
  auto second = rest.find(kLoginPathMarker);
  std::string value = trim(rest.substr(0, second));
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<std::filesystem::path> login_path_cache_file() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  if (data != nullptr && !is_blank(data)) {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return std::nullopt;
    base = std::filesystem::path(home) / ".local/share";
  }
  return base / "corvantel" / "login-path";
}

std::optional<std::string> user_shell() {
  if (auto shell = utf8_env("SHELL"); shell && !is_blank(*shell)) return shell;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
  if (found->pw_shell == nullptr || *found->pw_shell == '\0') return std::nullopt;
  gchar* valid = g_utf8_make_valid(found->pw_shell, -1);
  std::string shell(valid);
  g_free(valid);
  return shell;
}

std::optional<std::string> ask_login_shell(const std::string& shell, std::chrono::milliseconds limit) {
  std::filesystem::path shell_path(shell);
  std::string name = shell_path.filename().string();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  auto command = login_path_command(name);
  if (!command) return std::nullopt;

  platform::ChildCommand child{shell, {"-ilc", *command}, std::nullopt, {}};
  platform::clean_appimage_env(child);
  // A session of its own: an interactive login shell must not take the launching terminal, and
  // its process group is the one to kill when it hangs.
  auto started = platform::spawn_with_output(child, /*own_session=*/true);
  if (!started) return std::nullopt;

  auto text = read_until_end(started->output.get(), std::chrono::steady_clock::now() + limit);
  if (!text) {
    ::kill(-started->process.pid(), SIGKILL);
    started->process.send_signal(SIGKILL);
  }
  started->output.reset();
  started->process.wait();
  if (!text) return std::nullopt;
  return extract_login_path(*text);
}

void run_login_path_probe(const LoginPathInputs& in, const std::function<void(std::optional<std::string>)>& publish) {
  std::optional<std::string_view> own;
  if (in.own_path) own = *in.own_path;
  Cache cache{std::nullopt, false};
  if (in.cache_file) {
    cache = read_cache(*in.cache_file);
    if (cache.list) publish(merge_path_lists(*cache.list, own));
  }
  std::optional<std::string> login;
  if (in.shell) login = ask_login_shell(*in.shell, in.limit);
  if (login && cache.writable) write_cache(*in.cache_file, *login);
  publish(login ? std::optional<std::string>(merge_path_lists(*login, own)) : std::nullopt);
}

void start_login_path_probe() {
  static std::once_flag started;
  std::call_once(started, [] {
    // Read the environment here, before the thread: nothing may call getenv concurrently with a
    // setenv elsewhere, and the inputs are fixed for the run.
    LoginPathInputs inputs{utf8_env("PATH"), login_path_cache_file(), user_shell(), kLoginShellLimit};
    // Started by setup or the first own-service host start; ends when the login shell has
    // answered or been killed.
    platform::spawn_detached([inputs] {
      run_login_path_probe(inputs, [](auto value) { login_path_value()->set(std::move(value)); });
    });
  });
}

LoginPath login_path_value() {
  static const LoginPath cell = std::make_shared<LoginPathCell>();
  return cell;
}

}  // namespace corvantel::hosts
