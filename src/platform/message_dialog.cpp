#include "platform/message_dialog.hpp"

#include <gtk/gtk.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/fatal.hpp"
#include "platform/main_thread.hpp"

namespace corvantel::platform {
namespace {

// The last toplevel window marked with `key` and titled `title`, or null.
void* find_marked_dialog(const char* key, const std::string& title) {
  void* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next) {
    auto* window = GTK_WINDOW(it->data);
    if (!g_object_get_data(G_OBJECT(window), key)) continue;
    if (title == (gtk_window_get_title(window) ? gtk_window_get_title(window) : "")) found = window;
  }
  g_list_free(windows);
  return found;
}

constexpr const char* kMessageKey = "corvantel-message";

// Owned by the dialog's "response" handler; a dialog destroyed without a response answers Cancel
// when the handler is dropped.
struct MessageAnswerSlot {
  std::function<void(MessageAnswer)> answered;

  void answer(MessageAnswer value) {
    if (auto call = std::exchange(answered, nullptr)) call(value);
  }
};

}  // namespace

void show_error_message(const std::string& message) { show_error_message_then(message, nullptr); }

void show_error_message_then(const std::string& message, std::function<void()> closed) {
  std::function<void(MessageAnswer)> answered;
  if (closed) answered = [closed = std::move(closed)](MessageAnswer) { closed(); };
  show_message_dialog({kApplicationName, message, MessageKind::Error, {}, {}, true}, std::move(answered));
}

void show_message_dialog(MessageDialog spec, std::function<void(MessageAnswer)> answered) {
  run_on_main([spec = std::move(spec), answered = std::move(answered)]() mutable {
    const bool two_buttons = !spec.ok_label.empty() && !spec.cancel_label.empty();
    GtkWidget* parent = spec.parent ? spec.parent() : nullptr;
    GtkWidget* dialog = gtk_message_dialog_new(parent ? GTK_WINDOW(parent) : nullptr,
                                               spec.modal ? GTK_DIALOG_MODAL : GtkDialogFlags(0),
                                               spec.kind == MessageKind::Error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO,
                                               two_buttons ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK, "%s", spec.text.c_str());
    if (spec.parent && parent == nullptr) gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_title(GTK_WINDOW(dialog), spec.title.c_str());
    if (two_buttons) {
      gtk_dialog_add_buttons(GTK_DIALOG(dialog), spec.cancel_label.c_str(), GTK_RESPONSE_CANCEL, spec.ok_label.c_str(),
                             GTK_RESPONSE_OK, nullptr);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    }
    break_long_words_in_message(dialog);
    g_object_set_data(G_OBJECT(dialog), kMessageKey, GINT_TO_POINTER(1));
    g_signal_connect_data(
        dialog, "response",
        G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
          static_cast<MessageAnswerSlot*>(data)->answer(response == GTK_RESPONSE_OK ? MessageAnswer::Ok
                                                                                     : MessageAnswer::Cancel);
          gtk_widget_destroy(GTK_WIDGET(d));
        }),
        new MessageAnswerSlot{std::move(answered)},
        +[](gpointer data, GClosure*) {
          auto* slot = static_cast<MessageAnswerSlot*>(data);
          slot->answer(MessageAnswer::Cancel);
          delete slot;
        },
        GConnectFlags(0));
    gtk_widget_show(dialog);
  });
}

void break_long_words_in_message(void* message_dialog) {
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(message_dialog));
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* it = children; it; it = it->next)
    if (GTK_IS_LABEL(it->data)) gtk_label_set_line_wrap_mode(GTK_LABEL(it->data), PANGO_WRAP_WORD_CHAR);
  g_list_free(children);
}

void* message_dialog_widget_for_tests(const std::string& title) {
  return find_marked_dialog(kMessageKey, title);
}

namespace {

struct PendingAnswer {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<ThreeWayAnswer> answer;

  void set(ThreeWayAnswer value) {
    std::lock_guard lock(mutex);
    if (!answer) answer = value;
    answered.notify_all();
  }
};

constexpr const char* kThreeWayKey = "corvantel-three-way";

ThreeWayAnswer answer_of(int response) {
  switch (response) {
    case GTK_RESPONSE_YES: return ThreeWayAnswer::Yes;
    case GTK_RESPONSE_NO: return ThreeWayAnswer::No;
    default: return ThreeWayAnswer::Cancel;
  }
}

}  // namespace

ThreeWayAnswer ask_three_way(const ThreeWayQuestion& question) {
  if (is_main_thread()) fatal("a blocking question was asked on the main thread");
  auto pending = std::make_shared<PendingAnswer>();
  bool shown = false;
  run_on_main_sync([&] {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
                                               question.title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", question.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), question.yes.c_str(), GTK_RESPONSE_YES, question.no.c_str(),
                           GTK_RESPONSE_NO, question.cancel.c_str(), GTK_RESPONSE_CANCEL, nullptr);
    g_object_set_data(G_OBJECT(dialog), kThreeWayKey, GINT_TO_POINTER(1));
    // The signal owns one reference to the pending answer; "destroy" answers Cancel when the
    // dialog goes without a response (its window closed with the program, for example).
    auto* holder = new std::shared_ptr<PendingAnswer>(pending);
    g_signal_connect_data(
        dialog, "response",
        G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
          (*static_cast<std::shared_ptr<PendingAnswer>*>(data))->set(answer_of(response));
          gtk_widget_destroy(GTK_WIDGET(d));
        }),
        holder,
        +[](gpointer data, GClosure*) {
          auto* held = static_cast<std::shared_ptr<PendingAnswer>*>(data);
          (*held)->set(ThreeWayAnswer::Cancel);
          delete held;
        },
        GConnectFlags(0));
    gtk_widget_show(dialog);
    shown = true;
  });
  if (!shown) return ThreeWayAnswer::Cancel;
  std::unique_lock lock(pending->mutex);
  pending->answered.wait(lock, [&] { return pending->answer.has_value(); });
  return *pending->answer;
}

void* three_way_dialog_widget_for_tests(const std::string& title) {
  return find_marked_dialog(kThreeWayKey, title);
}

}  // namespace corvantel::platform
