#include "core/quit_confirm.hpp"

#include <thread>

#include "base/fatal.hpp"
#include "core/language.hpp"
#include "core/shell.hpp"
#include "platform/message_dialog.hpp"

namespace corvantel::core {
namespace {

constexpr std::string_view kQuitTitle = "Quit Corvantel?";
constexpr std::string_view kOneRunning =
    "1 request is still running. In the background it finishes, 30 minutes at most, and shows when you open the app "
    "again. Otherwise it stops now.";
constexpr std::string_view kManyRunning =
    "{count} requests are still running. In the background they finish, 30 minutes at most, and show when you open "
    "the app again. Otherwise they stop now.";
constexpr std::string_view kFinishInBackground = "Finish in Background";
constexpr std::string_view kStopAndQuit = "Stop and Quit";
constexpr std::string_view kCancel = "Cancel";

bool any_unanswered(const std::vector<RunningCell>& cells) {
  for (const auto& cell : cells) {
    if (cell->load() < 0) return true;
  }
  return false;
}

void wait_for_answers(const std::vector<RunningCell>& cells, const QuitTimings& timings) {
  const auto deadline = std::chrono::steady_clock::now() + timings.answer_wait;
  while (any_unanswered(cells) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(timings.answer_poll);
  }
}

// The quit is decided. The single-instance name goes first: the drain and the stop can take
// seconds, and a start in that time must not be taken by an instance that is going away.
void quit_now(const QuitServices& services, bool finish_in_background = false) {
  if (services.give_up_instance) services.give_up_instance();
  if (finish_in_background) services.stop_all_hosts();
  services.shutdown_hosts();
  services.exit_application(0);
}

}  // namespace

QuitQuestion quit_question(std::int64_t running_requests) {
  return QuitQuestion{
      .title = translate(kQuitTitle),
      .text = running_requests == 1 ? translate(kOneRunning)
                                    : translate_and_fill(kManyRunning, {{"count", std::to_string(running_requests)}}),
      .finish = translate(kFinishInBackground),
      .stop = translate(kStopAndQuit),
      .cancel = translate(kCancel),
  };
}

std::int64_t running_total(const std::vector<RunningCell>& cells) {
  std::int64_t total = 0;
  for (const auto& cell : cells) total += std::max<std::int64_t>(cell->load(), 0);
  return total;
}

void quit_confirm_thread(const QuitServices& services) {
  if (services.attached_to_installed_host()) return quit_now(services);
  const auto cells = services.ask_running_counts();
  wait_for_answers(cells, services.timings);
  const std::int64_t running = running_total(cells);
  if (running == 0) return quit_now(services);

  switch (services.ask(quit_question(running))) {
    case QuitAnswer::FinishInBackground:
      return quit_now(services, true);
    case QuitAnswer::StopAndQuit:
      return quit_now(services);
    case QuitAnswer::Cancel:
      services.cancel_quit();
      return;
  }
}

void start_quit_confirmation(Shell& shell, std::shared_ptr<const QuitServices> services) {
  if (!shell.begin_quit()) return;
  try {
    std::thread([services = std::move(services)] { quit_confirm_thread(*services); }).detach();
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
}

QuitAnswer ask_with_native_dialog(const QuitQuestion& question) {
  switch (platform::ask_three_way({question.title, question.text, question.finish, question.stop, question.cancel})) {
    case platform::ThreeWayAnswer::Yes: return QuitAnswer::FinishInBackground;
    case platform::ThreeWayAnswer::No: return QuitAnswer::StopAndQuit;
    case platform::ThreeWayAnswer::Cancel: return QuitAnswer::Cancel;
  }
  return QuitAnswer::Cancel;
}

}  // namespace corvantel::core
