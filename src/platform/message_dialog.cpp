#include "platform/message_dialog.hpp"

#include <gtk/gtk.h>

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

}  // namespace corvantel::platform
