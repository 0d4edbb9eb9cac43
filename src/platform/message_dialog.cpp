#include "platform/message_dialog.hpp"

#include <gtk/gtk.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "base/fatal.hpp"
#include "platform/main_thread.hpp"

namespace corvantel::platform {

void show_error_message(const std::string& message) {
  run_on_main([message] {
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), kApplicationName);
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
  });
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
  void* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next) {
    auto* window = GTK_WINDOW(it->data);
    if (!g_object_get_data(G_OBJECT(window), kThreeWayKey)) continue;
    if (title == (gtk_window_get_title(window) ? gtk_window_get_title(window) : "")) found = window;
  }
  g_list_free(windows);
  return found;
}

}  // namespace corvantel::platform
