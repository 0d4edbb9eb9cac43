#pragma once
// A recording window shell for tests of code that drives windows: keeps each window's address,
// records every request, and never needs a display. Any thread may use it.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_shell.hpp"

namespace corvantel::test {

class FakeWindowShell final : public platform::WindowShell {
 public:
  struct Request {
    std::string kind;  // "create", "navigate", "eval", "show", "size", ...
    std::string label;
    std::string text;  // the address, script, title or colour
  };

  // A window that exists already, showing `url`.
  void add_window(const std::string& label, const std::string& url);
  // The page moved by itself (a link, a reload).
  void set_url(const std::string& label, const std::string& url);
  // The window that has the keyboard focus, or none.
  void set_focused(std::optional<std::string> label);

  // What the window reports when asked whether it is shown and minimized (none: it cannot
  // tell). A window starts shown and not minimized.
  void set_window_state(const std::string& label, std::optional<bool> visible, std::optional<bool> minimized);

  std::vector<Request> requests() const;
  std::vector<std::string> texts(const std::string& kind, const std::string& label) const;
  void clear_requests();

 protected:
  bool create_window_impl(const platform::WindowSpec& spec) override;
  void show_impl(const std::string& label) override { record("show", label, ""); }
  void hide_impl(const std::string& label) override { record("hide", label, ""); }
  void focus_impl(const std::string& label) override { record("focus", label, ""); }
  void minimize_impl(const std::string& label) override { record("minimize", label, ""); }
  void close_impl(const std::string& label) override;
  void center_impl(const std::string& label) override { record("center", label, ""); }
  void set_inner_size_impl(const std::string& label, int width, int height) override {
    record("size", label, std::to_string(width) + "x" + std::to_string(height));
  }
  void set_title_impl(const std::string& label, const std::string& title) override { record("title", label, title); }
  void set_background_impl(const std::string& label, const std::string& rgb) override {
    record("background", label, rgb);
  }
  void eval_impl(const std::string& label, const std::string& script) override;
  void navigate_impl(const std::string& label, const std::string& url) override;
  void reload_impl(const std::string& label) override { record("reload", label, ""); }
  std::optional<std::string> webview_url_impl(const std::string& label) const override;
  bool has_window_impl(const std::string& label) const override;
  std::vector<std::string> window_labels_impl() const override;
  bool has_focus_impl(const std::string& label) const override;
  std::optional<bool> is_visible_impl(const std::string& label) const override;
  std::optional<bool> is_minimized_impl(const std::string& label) const override;

 private:
  void record(const std::string& kind, const std::string& label, const std::string& text);

  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> windows_;  // label, current address
  std::vector<Request> requests_;
  std::optional<std::string> focused_;
  std::map<std::string, std::pair<std::optional<bool>, std::optional<bool>>> window_states_;
};

}  // namespace corvantel::test
