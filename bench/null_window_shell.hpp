#pragma once
// A window shell with one window that accepts every request and does nothing, for benchmarks
// that drive host code without a display.

#include <mutex>
#include <string>

#include "platform/window_shell.hpp"

namespace corvantel::bench {

class NullWindowShell final : public platform::WindowShell {
 protected:
  bool create_window_impl(const platform::WindowSpec&) override { return false; }
  void show_impl(const std::string&) override {}
  void hide_impl(const std::string&) override {}
  void focus_impl(const std::string&) override {}
  void minimize_impl(const std::string&) override {}
  void close_impl(const std::string&) override {}
  void set_title_impl(const std::string&, const std::string&) override {}
  void set_background_impl(const std::string&, const std::string&) override {}
  void eval_impl(const std::string&, const std::string&) override {}
  void navigate_impl(const std::string&, const std::string&) override {}
  void reload_impl(const std::string&) override {}
  std::optional<std::string> webview_url_impl(const std::string&) const override { return std::nullopt; }
  bool has_window_impl(const std::string&) const override { return false; }
  std::vector<std::string> window_labels_impl() const override { return {}; }
};

}  // namespace corvantel::bench
