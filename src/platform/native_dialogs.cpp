#include "platform/native_dialogs.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>

#include "platform/gtk_window_shell.hpp"
#include "platform/message_dialog.hpp"

namespace corvantel::platform {
namespace {

// GTK_RESPONSE_CANCEL for "Cancel"; this custom response for "Open".
constexpr int kOpenResponse = 1;

struct Pending {
  std::function<void(bool)> answer;
};

}  // namespace

bool show_question_dialog(GtkWindowShell& shell, const QuestionDialog& d, std::function<void(bool open)> answer) {
  GtkWidget* parent = shell.window_widget(d.parent_label);
  if (!parent) return false;
  // "%s" keeps the texts as data: a path with "%n" or "<b>" is shown as written.
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(parent),
                                             static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", d.title.c_str());
  if (!dialog) return false;
  gtk_window_set_title(GTK_WINDOW(dialog), d.title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", d.body.c_str());
  break_long_words_in_message(dialog);
  gtk_dialog_add_button(GTK_DIALOG(dialog), d.cancel_text.c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), d.open_text.c_str(), kOpenResponse);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);

  auto* pending = new Pending{std::move(answer)};
  g_object_set_data_full(G_OBJECT(dialog), "corvantel-pending", pending,
                         [](gpointer p) { delete static_cast<Pending*>(p); });
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
                     auto* p = static_cast<Pending*>(data);
                     // Taken once: a second response signal for the same dialog only destroys it.
                     auto answer = std::move(p->answer);
                     p->answer = nullptr;
                     if (answer) answer(response == kOpenResponse);
                     gtk_widget_destroy(GTK_WIDGET(self));
                   }),
                   pending);
  // Destroyed with its parent before any answer: still answer "not opened" once.
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* p = static_cast<Pending*>(data);
                     auto answer = std::move(p->answer);
                     p->answer = nullptr;
                     if (answer) answer(false);
                   }),
                   pending);
  gtk_widget_show_all(dialog);
  return true;
}

void* question_dialog_widget_for_tests(const std::string& title) {
  GList* toplevels = gtk_window_list_toplevels();
  void* found = nullptr;
  for (GList* l = toplevels; l; l = l->next) {
    if (GTK_IS_MESSAGE_DIALOG(l->data) && title == gtk_window_get_title(GTK_WINDOW(l->data))) found = l->data;
  }
  g_list_free(toplevels);
  return found;
}

void show_folder_picker(std::function<void(std::optional<std::string> folder)> picked) {
  // One picker at a time: a page can ask for pickers faster than anyone can answer them, and each
  // open picker costs the main loop and memory. A request while one is open is answered as a
  // cancel. Main thread only, so a plain flag will do.
  static bool open = false;
  if (open) {
    picked(std::nullopt);
    return;
  }
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  auto* pending = new std::function<void(std::optional<std::string>)>(std::move(picked));
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* self, gint response, gpointer data) {
                     std::unique_ptr<std::function<void(std::optional<std::string>)>> done(
                         static_cast<std::function<void(std::optional<std::string>)>*>(data));
                     std::optional<std::string> folder;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(self))) {
                         folder = std::string(path);
                         g_free(path);
                       }
                     }
                     g_object_unref(self);
                     open = false;
                     (*done)(folder);
                   }),
                   pending);
  open = true;
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void show_items_in_file_manager(const std::string& file_uri) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;
  const gchar* uris[] = {file_uri.c_str(), nullptr};
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  g_object_unref(bus);
}

Result<void> reveal_file(const std::string& absolute_path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(absolute_path.c_str(), nullptr, &error);
  GDBusConnection* bus = uri ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error) : nullptr;
  GVariant* reply = nullptr;
  if (bus) {
    const gchar* uris[] = {uri, nullptr};
    reply = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, kRevealTimeoutMs, nullptr, &error);
    g_object_unref(bus);
  }
  g_free(uri);
  if (reply) {
    g_variant_unref(reply);
    return {};
  }
  if (error && g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
  std::string text = error ? error->message : "The file manager did not answer";
  g_clear_error(&error);
  return fail(text);
}

void maximize_window(GtkWindowShell& shell, const std::string& label) {
  if (GtkWidget* window = shell.window_widget(label)) gtk_window_maximize(GTK_WINDOW(window));
}

}  // namespace corvantel::platform
