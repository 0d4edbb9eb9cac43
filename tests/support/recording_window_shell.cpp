#include "support/recording_window_shell.hpp"

#include <algorithm>
#include <thread>

namespace corvantel::test {

std::vector<std::string> RecordingWindowShell::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> RecordingWindowShell::calls_starting(const std::string& prefix) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& c : calls_)
    if (c.starts_with(prefix)) out.push_back(c);
  return out;
}

void RecordingWindowShell::clear_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

std::vector<platform::WindowSpec> RecordingWindowShell::built() const {
  std::lock_guard lock(mutex_);
  return built_;
}

void RecordingWindowShell::remove_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  std::erase(labels_, label);
}

void RecordingWindowShell::set_reported_scheme(std::optional<platform::ColorScheme> scheme) {
  std::lock_guard lock(mutex_);
  scheme_ = scheme;
}

void RecordingWindowShell::set_builds_fail(bool fail) {
  std::lock_guard lock(mutex_);
  builds_fail_ = fail;
}

void RecordingWindowShell::set_build_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  build_delay_ = delay;
}

void RecordingWindowShell::set_while_building(std::function<void(const platform::WindowSpec&)> observe) {
  std::lock_guard lock(mutex_);
  while_building_ = std::move(observe);
}

bool RecordingWindowShell::create_window_impl(const platform::WindowSpec& spec) {
  std::chrono::milliseconds delay;
  std::function<void(const platform::WindowSpec&)> observe;
  {
    std::lock_guard lock(mutex_);
    delay = build_delay_;
    observe = while_building_;
  }
  if (observe) observe(spec);
  std::this_thread::sleep_for(delay);
  std::lock_guard lock(mutex_);
  if (builds_fail_ || std::ranges::find(labels_, spec.label) != labels_.end()) return false;
  labels_.push_back(spec.label);
  built_.push_back(spec);
  calls_.push_back("create " + spec.label);
  return true;
}

void RecordingWindowShell::set_background_impl(const std::string& label, const std::string& rgb) {
  record_if_present(label, "background " + label + " " + rgb);
}

void RecordingWindowShell::eval_impl(const std::string& label, const std::string& script) {
  record_if_present(label, "eval " + label + " " + script);
  std::function<void(const std::string&, const std::string&)> on_eval;
  {
    std::lock_guard lock(mutex_);
    on_eval = on_eval_;
  }
  if (on_eval) on_eval(label, script);
}

void RecordingWindowShell::set_on_eval(std::function<void(const std::string&, const std::string&)> on_eval) {
  std::lock_guard lock(mutex_);
  on_eval_ = std::move(on_eval);
}

std::optional<std::string> RecordingWindowShell::webview_url_impl(const std::string& label) const {
  std::lock_guard lock(mutex_);
  for (const auto& spec : built_)
    if (spec.label == label && std::ranges::find(labels_, label) != labels_.end()) return spec.url;
  return std::nullopt;
}

void RecordingWindowShell::set_on_has_window(std::function<void(const std::string&)> on_has_window) {
  std::lock_guard lock(mutex_);
  on_has_window_ = std::move(on_has_window);
}

bool RecordingWindowShell::has_window_impl(const std::string& label) const {
  std::function<void(const std::string&)> on_has_window;
  {
    std::lock_guard lock(mutex_);
    on_has_window = on_has_window_;
  }
  if (on_has_window) on_has_window(label);
  std::lock_guard lock(mutex_);
  return std::ranges::find(labels_, label) != labels_.end();
}

std::vector<std::string> RecordingWindowShell::window_labels_impl() const {
  std::lock_guard lock(mutex_);
  return labels_;
}

void RecordingWindowShell::set_theme_impl(const std::string& label, platform::WindowTheme theme) {
  const char* name = theme == platform::WindowTheme::Dark ? "dark" : theme == platform::WindowTheme::Light ? "light" : "system";
  record_if_present(label, "theme " + label + " " + name);
}

std::optional<platform::ColorScheme> RecordingWindowShell::color_scheme_impl(const std::string& label) const {
  std::lock_guard lock(mutex_);
  if (std::ranges::find(labels_, label) == labels_.end()) return std::nullopt;
  return scheme_;
}

void RecordingWindowShell::record(std::string call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

void RecordingWindowShell::record_if_present(const std::string& label, std::string call) {
  std::lock_guard lock(mutex_);
  if (std::ranges::find(labels_, label) != labels_.end()) calls_.push_back(std::move(call));
}

void open_window(RecordingWindowShell& shell, const std::string& label) {
  platform::WindowSpec spec;
  spec.label = label;
  shell.create_window(spec);
}

}  // namespace corvantel::test
