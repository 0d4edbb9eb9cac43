#include "app/app_main.hpp"

#include <gtk/gtk.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "app/setup.hpp"
#include "base/fatal.hpp"
#include "browser/pages.hpp"
#include "context/app_context.hpp"
#include "context/serve_asset.hpp"
#include "core/app.hpp"
#include "core/first_run.hpp"
#include "core/login.hpp"
#include "core/notifications.hpp"
#include "core/policy.hpp"
#include "desktop/connect.hpp"
#include "desktop/downloads.hpp"
#include "desktop/join.hpp"
#include "desktop/meetings.hpp"
#include "desktop/panel.hpp"
#include "desktop/permissions.hpp"
#include "desktop/quick.hpp"
#include "hosts/notices.hpp"
#include "hosts/page_alive.hpp"
#include "hosts/page_origin.hpp"
#include "hosts/service_executable.hpp"
#include "platform/appimage_env.hpp"
#include "platform/child_command.hpp"
#include "platform/event_loop.hpp"
#include "platform/gtk_window_shell.hpp"
#include "platform/main_thread.hpp"
#include "platform/replace_process.hpp"
#include "platform/web_context.hpp"
#include "update/updates.hpp"

namespace corvantel {
namespace {

constexpr int kCliExecFailedStatus = 127;
constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
constexpr std::string_view kContextThreadFailure = "unable to create thread with 8MiB stack";

constexpr std::string_view kCliOption = "--cli";
constexpr std::string_view kNoticeOption = "--notice";
constexpr std::string_view kAtLoginOption = "--at-login";

constexpr std::string_view kAloneLine = "Only the macOS app shows a notice for the background service\n";
constexpr std::string_view kTakeBackLine = "Only the macOS app takes back a notice for the background service\n";
constexpr std::string_view kNoticeUsageLine = "--notice takes a notice as JSON\n";
constexpr int kNoticeAnsweredStatus = 1;
constexpr int kNoticeUsageStatus = 2;

void write_stderr(std::string_view text) {
  // One write per line, so lines never interleave with another writer's.
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, text.data(), text.size());
}

void* large_stack_body(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

// The application context is built on its own thread with a large stack: building it is deeply
// recursive. Started and joined here, before any other thread exists.
std::shared_ptr<const context::AppContext> build_context_on_thread() {
  Result<std::shared_ptr<const context::AppContext>> result = fail("the context thread did not run");
  run_on_large_stack([&] { result = context::build_app_context(); });
  if (!result) fatal("the generated application context failed during creation: " + result.error());
  return *result;
}

}  // namespace

void run_on_large_stack(const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, kContextStackBytes);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, large_stack_body, const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal(kContextThreadFailure);
  pthread_join(thread, nullptr);
}

void run_cli_passthrough(const std::vector<std::string>& args) {
  platform::ChildCommand command;
  command.program = hosts::service_executable().string();
  command.args = args;
  platform::clean_appimage_env(command);

  const std::string error = platform::replace_process(command);
  const std::string line = "Could not run " + command.program + ": " + error + "\n";
  write_stderr(line);
  std::exit(kCliExecFailedStatus);
}

NoticeAnswer notice_answer(const std::optional<std::string>& notice) {
  // Alone first: an object that is both gets the Alone answer.
  if (notice && hosts::read_alone_notice(*notice)) return {kAloneLine, kNoticeAnsweredStatus};
  if (notice && hosts::read_take_back(*notice)) return {kTakeBackLine, kNoticeAnsweredStatus};
  return {kNoticeUsageLine, kNoticeUsageStatus};
}

int run_notice_option(const std::optional<std::string>& notice) {
  const NoticeAnswer answer = notice_answer(notice);
  write_stderr(answer.line);
  return answer.status;
}

std::optional<std::optional<std::string>> find_notice_argument(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != kNoticeOption) continue;
    if (i + 1 < args.size()) return std::optional<std::string>(args[i + 1]);
    return std::optional<std::string>();
  }
  return std::nullopt;
}

bool has_at_login_argument(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg == kAtLoginOption) return true;
  }
  return false;
}

void register_start_states(App& app, bool at_login) {
  auto& states = app.states;
  states.manage<LoginStart>(at_login);
  states.manage<Notifications>();
  states.manage<desktop::Meetings>();
  states.manage<desktop::Permissions>();
  states.manage<FirstRunWindow>();
  states.manage<update::Updates>();
  states.manage<desktop::Saved>();
  states.manage<desktop::Joining>();
  states.manage<desktop::Connecting>();
  states.manage<desktop::Panel>();
  states.manage<desktop::Quick>();
  states.manage<browser::Pages>();
  states.manage<hosts::PageAlive>();
  states.manage<hosts::Allowed>();
}

int app_main(int argc, char** argv) {
  // Arguments stay byte strings throughout: they are compared byte for byte, handed on unchanged,
  // and converted for display only where they are shown.
  const std::vector<std::string> args(argv, argv + argc);

  // --cli counts only right after the program name, and wins over everything: nothing else,
  // not even the context or the policy, is looked at.
  if (args.size() >= 2 && args[1] == kCliOption) {
    run_cli_passthrough(std::vector<std::string>(args.begin() + 2, args.end()));
  }

  // A closed pipe to a child must show up as an EPIPE write error, not kill the shell. Children
  // get the default disposition back when they are spawned.
  std::signal(SIGPIPE, SIG_IGN);

  auto context = build_context_on_thread();

  // Read before --notice is answered, so an untrusted policy is reported even then.
  const Policy policy = load_policy();
  const bool updater_gate = context::has_updater_pubkey(context->config) && policy_allows_updates(policy);

  if (auto notice = find_notice_argument(args)) std::exit(run_notice_option(*notice));

  App app;
  app.context = std::move(context);
  app.arguments.assign(args.begin() + (args.empty() ? 0 : 1), args.end());
  app.updater_gate = updater_gate;
  register_start_states(app, has_at_login_argument(args));

  const int status = run_shell(app, argc, argv);
  // Hosts are stopped and files saved by the loop's exit hooks. Detached threads (the page
  // watchdog, drained children's readers, reapers) may still run; leaving without destructors
  // keeps them from touching state that is being torn down under them.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace corvantel
