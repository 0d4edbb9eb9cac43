#include "support/fake_window_shell.hpp"

#include <algorithm>

namespace corvantel::test {

void FakeWindowShell::add_window(const std::string& label, const std::string& url) {
  std::lock_guard lock(mutex_);
  windows_.emplace_back(label, url);
}

void FakeWindowShell::set_url(const std::string& label, const std::string& url) {
  std::lock_guard lock(mutex_);
  for (auto& [l, u] : windows_)
    if (l == label) u = url;
}

void FakeWindowShell::set_focused(std::optional<std::string> label) {
  std::lock_guard lock(mutex_);
  focused_ = std::move(label);
}

bool FakeWindowShell::has_focus_impl(const std::string& label) const {
  std::lock_guard lock(mutex_);
  const bool exists = std::any_of(windows_.begin(), windows_.end(), [&](auto& w) { return w.first == label; });
  return exists && focused_ == label;
}

void FakeWindowShell::set_window_state(const std::string& label, std::optional<bool> visible,
                                       std::optional<bool> minimized) {
  std::lock_guard lock(mutex_);
  window_states_[label] = {visible, minimized};
}

std::optional<bool> FakeWindowShell::is_visible_impl(const std::string& label) const {
  if (!has_window_impl(label)) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto it = window_states_.find(label);
  return it == window_states_.end() ? std::optional<bool>(true) : it->second.first;
}

std::optional<bool> FakeWindowShell::is_minimized_impl(const std::string& label) const {
  if (!has_window_impl(label)) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto it = window_states_.find(label);
  return it == window_states_.end() ? std::optional<bool>(false) : it->second.second;
}

std::vector<FakeWindowShell::Request> FakeWindowShell::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> FakeWindowShell::texts(const std::string& kind, const std::string& label) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& r : requests_)
    if (r.kind == kind && r.label == label) out.push_back(r.text);
  return out;
}

void FakeWindowShell::clear_requests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

bool FakeWindowShell::create_window_impl(const platform::WindowSpec& spec) {
  std::lock_guard lock(mutex_);
  if (std::any_of(windows_.begin(), windows_.end(), [&](auto& w) { return w.first == spec.label; })) return false;
  windows_.emplace_back(spec.label, spec.url);
  requests_.push_back({"create", spec.label, spec.url});
  return true;
}

void FakeWindowShell::close_impl(const std::string& label) {
  std::lock_guard lock(mutex_);
  std::erase_if(windows_, [&](auto& w) { return w.first == label; });
  requests_.push_back({"close", label, ""});
}

void FakeWindowShell::eval_impl(const std::string& label, const std::string& script) {
  std::lock_guard lock(mutex_);
  if (std::none_of(windows_.begin(), windows_.end(), [&](auto& w) { return w.first == label; })) return;
  requests_.push_back({"eval", label, script});
}

void FakeWindowShell::navigate_impl(const std::string& label, const std::string& url) {
  std::lock_guard lock(mutex_);
  for (auto& [l, u] : windows_) {
    if (l != label) continue;
    u = url;
    requests_.push_back({"navigate", label, url});
  }
}

std::optional<std::string> FakeWindowShell::webview_url_impl(const std::string& label) const {
  std::lock_guard lock(mutex_);
  for (const auto& [l, u] : windows_)
    if (l == label) return u;
  return std::nullopt;
}

bool FakeWindowShell::has_window_impl(const std::string& label) const { return webview_url_impl(label).has_value(); }

std::vector<std::string> FakeWindowShell::window_labels_impl() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& w : windows_) out.push_back(w.first);
  return out;
}

void FakeWindowShell::record(const std::string& kind, const std::string& label, const std::string& text) {
  std::lock_guard lock(mutex_);
  requests_.push_back({kind, label, text});
}

}  // namespace corvantel::test
