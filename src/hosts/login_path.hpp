#pragma once
// The PATH a user's login shell sets, learned once per run and given to every own-service child.
// A cache file lets the next run use the last answer at once while the shell is asked again.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/set_once.hpp"

namespace corvantel::hosts {

inline constexpr std::string_view kLoginPathMarker = "__CORVANTEL_PATH__";
inline constexpr std::chrono::seconds kLoginShellLimit{10};

// Entries of `first` in order, then those of `second` not seen yet; empty entries and repeats go.
std::string merge_path_lists(std::string_view first, std::optional<std::string_view> second);

// The "-ilc" command for a shell of that name, or none for a shell the probe does not know.
std::optional<std::string> login_path_command(std::string_view shell_name);

// The PATH between the first two markers (or after the only one), trimmed; none when empty.
std::optional<std::string> extract_login_path(std::string_view output);

// $XDG_DATA_HOME (when not blank) or ~/.local/share, then "corvantel/login-path".
std::optional<std::filesystem::path> login_path_cache_file();

// SHELL when valid UTF-8 and not blank, else the user's login shell from the password database.
std::optional<std::string> user_shell();

struct LoginPathInputs {
  std::optional<std::string> own_path;
  std::optional<std::filesystem::path> cache_file;
  std::optional<std::string> shell;
  std::chrono::milliseconds limit = kLoginShellLimit;
};

// Runs the shell (in a session of its own, so it cannot take the launching terminal) and reads
// its answer; a shell that does not answer within `limit` is killed with its whole process group.
std::optional<std::string> ask_login_shell(const std::string& shell, std::chrono::milliseconds limit);

// The whole probe for the given inputs. `publish` is called once with the cached merge (when a
// cache exists) and once more with the fresh result; the set-once cell keeps the first.
void run_login_path_probe(const LoginPathInputs& inputs,
                          const std::function<void(std::optional<std::string>)>& publish);

// Starts the probe thread the first time it is called in the process; later calls do nothing.
void start_login_path_probe();

// The process-wide cell that own-service starts wait on: set once, to the merged PATH or none.
LoginPath login_path_value();

}  // namespace corvantel::hosts
