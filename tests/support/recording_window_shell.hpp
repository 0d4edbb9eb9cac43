#pragma once
// A window shell that only records what it was asked, for tests of code above the window shell.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window_shell.hpp"

namespace corvantel::test {

class RecordingWindowShell;

// Opens a window with only a label, as a test's stand-in for any window the shell builds.
void open_window(RecordingWindowShell& shell, const std::string& label);

class RecordingWindowShell final : public platform::WindowShell {
 public:
  // Each request as one line: "show main", "background main #0A0A0A", "eval main <script>", …
  std::vector<std::string> calls() const;
  std::vector<std::string> calls_starting(const std::string& prefix) const;
  void clear_calls();

  // The WindowSpec of every window built, in build order.
  std::vector<platform::WindowSpec> built() const;
  // Simulates the user closing a window.
  void remove_window(const std::string& label);

  // What color_scheme answers for every window; none by default.
  void set_reported_scheme(std::optional<platform::ColorScheme> scheme);
  // Every build fails (the window is not made).
  void set_builds_fail(bool fail);
  // Widens the window between the existence check and the build, for races.
  void set_build_delay(std::chrono::milliseconds delay);
  // Runs after each script evaluation is recorded, on the evaluating thread, for races.
  void set_on_eval(std::function<void(const std::string& label, const std::string& script)> on_eval);
  // Runs on the asking thread before each has_window is answered, for races.
  void set_on_has_window(std::function<void(const std::string& label)> on_has_window);
  // Runs on the building thread while each window is being built, before it exists.
  void set_while_building(std::function<void(const platform::WindowSpec&)> observe);

 protected:
  bool create_window_impl(const platform::WindowSpec& spec) override;
  void show_impl(const std::string& label) override { record("show " + label); }
  void hide_impl(const std::string& label) override { record("hide " + label); }
  void focus_impl(const std::string& label) override { record("focus " + label); }
  void minimize_impl(const std::string& label) override { record("minimize " + label); }
  void close_impl(const std::string& label) override { remove_window(label); }
  void set_title_impl(const std::string& label, const std::string& title) override { record("title " + label + " " + title); }
  void set_background_impl(const std::string& label, const std::string& rgb) override;
  void eval_impl(const std::string& label, const std::string& script) override;
  void navigate_impl(const std::string& label, const std::string& url) override { record("navigate " + label + " " + url); }
  void reload_impl(const std::string& label) override { record("reload " + label); }
  std::optional<std::string> webview_url_impl(const std::string& label) const override;
  bool has_window_impl(const std::string& label) const override;
  std::vector<std::string> window_labels_impl() const override;
  void set_theme_impl(const std::string& label, platform::WindowTheme theme) override;
  std::optional<platform::ColorScheme> color_scheme_impl(const std::string& label) const override;

 private:
  void record(std::string call);
  void record_if_present(const std::string& label, std::string call);

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<platform::WindowSpec> built_;
  std::vector<std::string> labels_;  // open windows in creation order
  std::optional<platform::ColorScheme> scheme_;
  bool builds_fail_ = false;
  std::function<void(const platform::WindowSpec&)> while_building_;
  std::chrono::milliseconds build_delay_{0};
  std::function<void(const std::string&, const std::string&)> on_eval_;
  std::function<void(const std::string&)> on_has_window_;
};

}  // namespace corvantel::test
