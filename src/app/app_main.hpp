#pragma once
// The program's entry: start-up in order, then the event loop.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantel {

struct App;

// The whole start; returns the event loop's exit status unless an earlier step ends the process.
int app_main(int argc, char** argv);

// Runs `body` on a new thread with an 8 MiB stack and waits for it to end; stops the program
// when the thread cannot be started.
void run_on_large_stack(const std::function<void()>& body);

// Replaces the process with the service program, passing `args` unchanged; exits with 127 when
// that cannot be done.
[[noreturn]] void run_cli_passthrough(const std::vector<std::string>& args);

// The answer to --notice: one line on stderr and the exit status (1 or 2).
struct NoticeAnswer {
  std::string_view line;
  int status;
};
NoticeAnswer notice_answer(const std::optional<std::string>& notice);
int run_notice_option(const std::optional<std::string>& notice);

// The argument after the first "--notice" (program name included in the scan): none when there is
// no "--notice"; an inner none when it is the last argument.
std::optional<std::optional<std::string>> find_notice_argument(const std::vector<std::string>& args);

// Any argument, the program name included, that is exactly "--at-login".
bool has_at_login_argument(const std::vector<std::string>& args);

// The fourteen states app_main registers, in their order.
void register_start_states(App& app, bool at_login);

}  // namespace corvantel
