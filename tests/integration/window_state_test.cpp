// Window sizes survive a restart of the window shell; "quick" is never remembered.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "base/file_io.hpp"
#include "platform/gtk_window_shell.hpp"
#include "platform/main_thread.hpp"
#include "support/display.hpp"
#include "support/temp_home.hpp"

namespace corvantel::platform {
namespace {

using namespace std::chrono_literals;

WindowSpec plain(const std::string& label) {
  WindowSpec spec;
  spec.label = label;
  spec.title = label;
  spec.url = "about:blank";
  spec.width = 500;
  spec.height = 400;
  return spec;
}

TEST(WindowStatePersistence, ASizeChosenInOneRunIsTheSizeOfTheNext) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  bind_main_thread();
  test::TempHome home;
  const auto file = home.config_home() / "ai.tessmor.corvantel" / kWindowStateFile;

  {
    GtkWindowShell shell;
    shell.enable_window_state(file);
    ASSERT_TRUE(shell.create_window(plain("main")));
    ASSERT_TRUE(shell.create_window(plain("quick")));
    gtk_window_resize(GTK_WINDOW(shell.window_widget("main")), 700, 520);
    gtk_window_resize(GTK_WINDOW(shell.window_widget("quick")), 640, 100);
    // The shell learns the size from the window's configure events, which may come after the
    // size itself has changed: save until the file holds it.
    ASSERT_TRUE(test::pump_until(
        [&] {
          shell.save_window_state();
          auto states = load_window_states(file).value_or(WindowStates{});
          return states.contains("main") && states.at("main").width == 700 && states.at("main").height == 520;
        },
        10s));
  }

  auto saved = load_window_states(file).value_or(WindowStates{});
  ASSERT_TRUE(saved.contains("main"));
  EXPECT_EQ(saved.at("main").width, 700);
  EXPECT_EQ(saved.at("main").height, 520);
  EXPECT_FALSE(saved.contains("quick"));

  GtkWindowShell next;
  next.enable_window_state(file);
  ASSERT_TRUE(next.create_window(plain("main")));
  ASSERT_TRUE(test::pump_until(
      [&] {
        int w = 0, h = 0;
        gtk_window_get_size(GTK_WINDOW(next.window_widget("main")), &w, &h);
        return w == 700 && h == 520;
      },
      10s));
}

TEST(WindowStatePersistence, AStateFileThatCannotBeReadIsNeitherRestoredNorWrittenOver) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  bind_main_thread();
  test::TempHome home;
  const auto file = home.config_home() / "ai.tessmor.corvantel" / kWindowStateFile;
  // Valid states behind more than the read limit of padding: read whole, they would apply.
  const std::string text = std::string(kReadLimitBytes, ' ') + R"({"main": {"width": 700, "height": 520}})";
  test::write_file(file, text);

  GtkWindowShell shell;
  shell.enable_window_state(file);
  ASSERT_TRUE(shell.create_window(plain("main")));
  ASSERT_TRUE(test::pump_until(
      [&] {
        int w = 0, h = 0;
        gtk_window_get_size(GTK_WINDOW(shell.window_widget("main")), &w, &h);
        return w == 500 && h == 400;
      },
      10s));
  shell.save_window_state();
  EXPECT_EQ(std::filesystem::file_size(file), text.size()) << "the file was written over";
}

}  // namespace
}  // namespace corvantel::platform
