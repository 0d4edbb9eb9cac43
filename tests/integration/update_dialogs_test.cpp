// The update dialogs as real GTK dialogs, asked for from a worker thread while the main loop runs:
// their titles, texts, kinds and buttons in English and Korean, and the answer each way of
// closing them reports.

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/main_thread.hpp"
#include "platform/message_dialog.hpp"
#include "support/display.hpp"
#include "support/language_scope.hpp"
#include "support/process.hpp"
#include "update/menu_update_check.hpp"
#include "update/update_install.hpp"

namespace corvantel::update {
namespace {

using namespace std::chrono_literals;
using platform::MessageAnswer;

std::string button_label(GtkWidget* dialog, int response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
  return button ? gtk_button_get_label(GTK_BUTTON(button)) : "";
}

TEST(UpdateDialogs, ShowTheirTextsAndButtonsWithoutAParentAndReportEachAnswer) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  platform::bind_main_thread();
  const FoundUpdate found{"1.2.3", "0.9.209", "https://example.invalid/p.deb", "sig", std::nullopt, std::nullopt};
  const auto respond = [](int response) { return [response](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), response); }; };
  struct Case {
    const char* name;
    Language language;
    std::function<platform::MessageDialog()> make;
    GtkMessageType type;
    std::string ok;      // label of the OK button; "_OK" is GTK's own
    std::string cancel;  // empty: no cancel button
    std::function<void(GtkWidget*)> answer;
    MessageAnswer expected;
  };
  const Case cases[] = {
      {"found: Install and Relaunch", Language::En, [&] { return menu_check_dialog(found, "0.9.209"); },
       GTK_MESSAGE_INFO, "Install and Relaunch", "Later", respond(GTK_RESPONSE_OK), MessageAnswer::Ok},
      {"found in Korean: Later", Language::Ko, [&] { return menu_check_dialog(found, "0.9.209"); }, GTK_MESSAGE_INFO,
       "설치하고 다시 실행", "나중에", respond(GTK_RESPONSE_CANCEL), MessageAnswer::Cancel},
      {"found: the window closed", Language::En, [&] { return menu_check_dialog(found, "0.9.209"); },
       GTK_MESSAGE_INFO, "Install and Relaunch", "Later", respond(GTK_RESPONSE_DELETE_EVENT), MessageAnswer::Cancel},
      {"up to date", Language::En, [] { return menu_check_dialog(UpToDate{}, "0.9.209"); }, GTK_MESSAGE_INFO, "_OK",
       "", respond(GTK_RESPONSE_OK), MessageAnswer::Ok},
      {"check failed in Korean, markup shown as text", Language::Ko,
       [] { return menu_check_dialog(CheckError{"<b>refused</b> & gone"}, "0.9.209"); }, GTK_MESSAGE_ERROR, "_OK", "",
       respond(GTK_RESPONSE_OK), MessageAnswer::Ok},
      {"update failed, destroyed with the program", Language::En,
       [] { return update_failed_dialog("Could not install the update: Authentication failed or was cancelled"); },
       GTK_MESSAGE_ERROR, "_OK", "", [](GtkWidget* d) { gtk_widget_destroy(d); }, MessageAnswer::Cancel},
  };
  for (const auto& c : cases) {
    test::LanguageScope language(c.language);
    const platform::MessageDialog spec = c.make();
    std::atomic<int> answers{0};
    std::optional<MessageAnswer> answer;
    // Asked for from a worker, as the update paths do; the answer comes back on the main thread.
    std::thread([&] {
      platform::show_message_dialog(spec, [&](MessageAnswer a) {
        EXPECT_TRUE(platform::is_main_thread());
        answer = a;
        ++answers;
      });
    }).join();
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(test::pump_until(
        [&] { return (dialog = static_cast<GtkWidget*>(platform::message_dialog_widget_for_tests(spec.title))); }, 5s))
        << c.name;

    gchar* text = nullptr;
    gboolean markup = TRUE;
    GtkMessageType type{};
    g_object_get(dialog, "text", &text, "use-markup", &markup, "message-type", &type, nullptr);
    EXPECT_EQ(std::string(text), spec.text) << c.name;
    EXPECT_FALSE(markup) << c.name;
    g_free(text);
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(dialog)), spec.title) << c.name;
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), nullptr) << c.name << ": no parent window";
    EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(dialog))) << c.name << ": the windows stay usable";
    EXPECT_EQ(button_label(dialog, GTK_RESPONSE_OK), c.ok) << c.name;
    EXPECT_EQ(button_label(dialog, GTK_RESPONSE_CANCEL), c.cancel) << c.name;
    EXPECT_EQ(answers, 0) << c.name << ": nothing waits for the answer";
    if (&c == &cases[1]) {
      // For a person to look at: the install prompt in Korean, under test-output.
      test::pump_until([&] { return gtk_widget_get_mapped(dialog) != FALSE; }, 5s);
      test::pump_until([] { return false; }, 300ms);
      test::screenshot("update-available-dialog-ko");
    }

    c.answer(dialog);
    EXPECT_TRUE(test::pump_until([&] { return answers > 0; }, 5s)) << c.name;
    test::pump_until([] { return false; }, 50ms);
    EXPECT_EQ(answers, 1) << c.name << ": answered once";
    EXPECT_EQ(answer, c.expected) << c.name;
    EXPECT_EQ(platform::message_dialog_widget_for_tests(spec.title), nullptr) << c.name << ": the dialog is gone";
  }
}

}  // namespace
}  // namespace corvantel::update
