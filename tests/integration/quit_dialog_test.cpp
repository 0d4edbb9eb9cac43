// The quit question as a real GTK dialog: its texts and buttons, and each way of answering it,
// while the asking thread waits and the main loop keeps running.

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/language.hpp"
#include "core/quit_confirm.hpp"
#include "platform/main_thread.hpp"
#include "platform/message_dialog.hpp"
#include "support/display.hpp"

namespace corvantel::core {
namespace {

using namespace std::chrono_literals;

std::string button_label(GtkWidget* dialog, int response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
  return button ? gtk_button_get_label(GTK_BUTTON(button)) : "";
}

TEST(QuitDialog, ShowsTheQuestionWithThreeButtonsAndReadsEachAnswer) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  platform::bind_main_thread();
  const struct {
    const char* name;
    std::function<void(GtkWidget*)> answer;
    QuitAnswer expected;
  } cases[] = {
      {"first button", [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_YES); },
       QuitAnswer::FinishInBackground},
      {"second button", [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_NO); },
       QuitAnswer::StopAndQuit},
      {"third button", [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL); },
       QuitAnswer::Cancel},
      {"window closed", [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_DELETE_EVENT); },
       QuitAnswer::Cancel},
      {"dialog destroyed", [](GtkWidget* d) { gtk_widget_destroy(d); }, QuitAnswer::Cancel},
  };
  for (const auto& c : cases) {
    std::atomic<bool> done{false};
    QuitAnswer answer{};
    std::thread asker([&] {
      answer = ask_with_native_dialog(quit_question(5));
      done = true;
    });
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(test::pump_until(
        [&] { return (dialog = static_cast<GtkWidget*>(platform::three_way_dialog_widget_for_tests("Quit Corvantel?"))); },
        5s))
        << c.name;
    gchar* text = nullptr;
    gchar* secondary = nullptr;
    gboolean markup = TRUE;
    g_object_get(dialog, "text", &text, "secondary-text", &secondary, "secondary-use-markup", &markup, nullptr);
    EXPECT_STREQ(text, "Quit Corvantel?");
    EXPECT_STREQ(secondary,
                 "5 requests are still running. In the background they finish, 30 minutes at most, and show when you "
                 "open the app again. Otherwise they stop now.");
    EXPECT_FALSE(markup);
    g_free(text);
    g_free(secondary);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), nullptr) << "no parent window";
    EXPECT_EQ(button_label(dialog, GTK_RESPONSE_YES), "Finish in Background");
    EXPECT_EQ(button_label(dialog, GTK_RESPONSE_NO), "Stop and Quit");
    EXPECT_EQ(button_label(dialog, GTK_RESPONSE_CANCEL), "Cancel");
    EXPECT_FALSE(done) << c.name << ": the asking thread waits for the answer";

    c.answer(dialog);
    EXPECT_TRUE(test::pump_until([&] { return done.load(); }, 5s)) << c.name;
    asker.join();
    EXPECT_EQ(answer, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace corvantel::core
