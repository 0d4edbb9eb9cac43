#pragma once
// Quitting asks first while hosts still run requests: each child is asked "Running:", the
// answers are waited for briefly, and with anything running the person chooses between letting
// it finish in the background, stopping it, or not quitting.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvantel {
class Shell;
}

namespace corvantel::core {

using namespace std::chrono_literals;

struct QuitTimings {
  // How long the hosts' answers to "Running:" are waited for, and how often they are checked.
  std::chrono::milliseconds answer_wait = 1500ms;
  std::chrono::milliseconds answer_poll = 20ms;
};

enum class QuitAnswer { FinishInBackground, StopAndQuit, Cancel };

// The question, in the current UI language. The buttons in this order: `finish` (the dialog's
// yes), `stop` (its no), `cancel`.
struct QuitQuestion {
  std::string title;
  std::string text;
  std::string finish;
  std::string stop;
  std::string cancel;
  bool operator==(const QuitQuestion&) const = default;
};

QuitQuestion quit_question(std::int64_t running_requests);

using RunningCell = std::shared_ptr<std::atomic<std::int64_t>>;

struct QuitServices {
  // True when the shell is attached to the installed app host, which keeps running on its own.
  std::function<bool()> attached_to_installed_host;
  // Resets and asks every child; the cells of the children that took the question.
  std::function<std::vector<RunningCell>()> ask_running_counts;
  // Shows the question and blocks the calling thread until it is answered.
  std::function<QuitAnswer(const QuitQuestion& question)> ask;
  // Gives the single-instance name up once the quit is decided, before the hosts stop: a start
  // from then on becomes the next instance instead of handing itself to this one.
  std::function<void()> give_up_instance;
  std::function<void()> stop_all_hosts;  // drains every child and returns when all are done
  std::function<void()> shutdown_hosts;
  std::function<void(int status)> exit_application;
  std::function<void()> cancel_quit;  // clears the quit flag
  QuitTimings timings;
};

// The sum of the answers; a cell still at -1 (no answer) counts as 0.
std::int64_t running_total(const std::vector<RunningCell>& cells);

// Thread body; see start_quit_confirmation.
void quit_confirm_thread(const QuitServices& services);

// The quit item of the menu bar and the tray. Starts the confirmation on a detached thread of its
// own (it ends with the application, or when the person cancels) only when no quit is under way,
// so two quick quits show one question.
void start_quit_confirmation(Shell& shell, std::shared_ptr<const QuitServices> services);

// The native question dialog (no parent, default kind); blocks the calling thread.
QuitAnswer ask_with_native_dialog(const QuitQuestion& question);

}  // namespace corvantel::core
