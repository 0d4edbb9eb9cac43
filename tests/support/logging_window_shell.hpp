#pragma once
// A recording window shell for unit tests: windows are labels with an address, and every
// request is written to `log` as "<request> <label>[ <argument>]".

#include <map>
#include <string>
#include <vector>

#include "platform/window_shell.hpp"

namespace corvantel::test {

class LoggingWindowShell final : public platform::WindowShell {
 public:
  std::map<std::string, std::string> windows;  // label -> address
  std::vector<std::string> log;

 protected:
  bool create_window_impl(const platform::WindowSpec& spec) override {
    log.push_back("create " + spec.label);
    return windows.emplace(spec.label, spec.url).second;
  }
  void show_impl(const std::string& label) override { record("show", label); }
  void hide_impl(const std::string& label) override { record("hide", label); }
  void focus_impl(const std::string& label) override { record("focus", label); }
  void minimize_impl(const std::string& label) override { record("minimize", label); }
  void close_impl(const std::string& label) override {
    record("close", label);
    windows.erase(label);
  }
  void set_title_impl(const std::string& label, const std::string& title) override { record("title", label, title); }
  void set_background_impl(const std::string& label, const std::string& rgb) override { record("background", label, rgb); }
  void eval_impl(const std::string& label, const std::string& script) override { record("eval", label, script); }
  void navigate_impl(const std::string& label, const std::string& url) override { record("navigate", label, url); }
  void reload_impl(const std::string& label) override { record("reload", label); }
  std::optional<std::string> webview_url_impl(const std::string& label) const override {
    auto it = windows.find(label);
    if (it == windows.end()) return std::nullopt;
    return it->second;
  }
  bool has_window_impl(const std::string& label) const override { return windows.contains(label); }
  std::vector<std::string> window_labels_impl() const override {
    std::vector<std::string> labels;
    for (const auto& [label, url] : windows) labels.push_back(label);
    return labels;
  }

 private:
  void record(const std::string& what, const std::string& label, const std::string& argument = "") {
    if (!windows.contains(label)) return;  // requests for missing windows do nothing
    log.push_back(what + " " + label + (argument.empty() ? "" : " " + argument));
  }
};

}  // namespace corvantel::test
