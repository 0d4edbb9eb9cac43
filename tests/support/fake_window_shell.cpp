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
  if (auto it = children_.find(label); it != children_.end()) return it->second.url;
  return std::nullopt;
}

bool FakeWindowShell::has_window_impl(const std::string& label) const {
  std::lock_guard lock(mutex_);
  return std::any_of(windows_.begin(), windows_.end(), [&](auto& w) { return w.first == label; });
}

std::vector<std::string> FakeWindowShell::window_labels_impl() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& w : windows_) out.push_back(w.first);
  return out;
}

std::vector<std::string> FakeWindowShell::trace(const std::vector<std::string>& kinds) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& r : requests_)
    if (std::find(kinds.begin(), kinds.end(), r.kind) != kinds.end()) out.push_back(r.kind + " " + r.label);
  return out;
}

std::optional<FakeWindowShell::Child> FakeWindowShell::child(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = children_.find(label);
  if (it == children_.end()) return std::nullopt;
  return it->second;
}

void FakeWindowShell::set_child_url(const std::string& label, const std::string& url) {
  std::lock_guard lock(mutex_);
  if (auto it = children_.find(label); it != children_.end()) it->second.url = url;
}

void FakeWindowShell::fail_child_requests(const std::string& kind, const std::string& label, const std::string& error) {
  std::lock_guard lock(mutex_);
  failures_[{kind, label}] = error;
}

void FakeWindowShell::drop_child(const std::string& label) {
  std::lock_guard lock(mutex_);
  children_.erase(label);
}

Result<void> FakeWindowShell::add_child_webview_impl(const std::string& window_label,
                                                     const platform::ChildWebviewSpec& spec) {
  std::lock_guard lock(mutex_);
  requests_.push_back({"add-child", spec.label, spec.url});
  if (auto it = failures_.find({"add-child", spec.label}); it != failures_.end()) return fail(it->second);
  if (std::none_of(windows_.begin(), windows_.end(), [&](auto& w) { return w.first == window_label; }))
    return fail("There is no window " + window_label);
  const bool taken = children_.contains(spec.label) ||
                     std::any_of(windows_.begin(), windows_.end(), [&](auto& w) { return w.first == spec.label; });
  if (taken) return fail("A webview labelled " + spec.label + " exists already");
  Child c;
  c.window = window_label;
  c.url = spec.url;
  c.x = platform::clamp_child_coordinate(spec.x);
  c.y = platform::clamp_child_coordinate(spec.y);
  c.width = platform::clamp_child_size(spec.width);
  c.height = platform::clamp_child_size(spec.height);
  c.spec = spec;
  children_.emplace(spec.label, std::move(c));
  return {};
}

std::vector<std::string> FakeWindowShell::child_webview_labels_impl() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [label, c] : children_) out.push_back(label);
  return out;
}

Result<void> FakeWindowShell::child_request(const std::string& kind, const std::string& label, const std::string& text,
                                            const std::function<void(Child&)>& change) {
  std::lock_guard lock(mutex_);
  requests_.push_back({kind, label, text});
  if (auto it = failures_.find({kind, label}); it != failures_.end()) return fail(it->second);
  auto it = children_.find(label);
  if (it == children_.end()) return fail("There is no webview " + label);
  change(it->second);
  return {};
}

Result<void> FakeWindowShell::set_child_position_impl(const std::string& label, double x, double y) {
  const int cx = platform::clamp_child_coordinate(x), cy = platform::clamp_child_coordinate(y);
  return child_request("position", label, std::to_string(cx) + "," + std::to_string(cy), [&](Child& c) {
    c.x = cx;
    c.y = cy;
  });
}

Result<void> FakeWindowShell::set_child_size_impl(const std::string& label, double width, double height) {
  const int w = platform::clamp_child_size(width), h = platform::clamp_child_size(height);
  return child_request("size", label, std::to_string(w) + "," + std::to_string(h), [&](Child& c) {
    c.width = w;
    c.height = h;
  });
}

Result<void> FakeWindowShell::show_child_impl(const std::string& label, std::function<bool()> still_wanted) {
  // Asked before the fake's own lock is taken, as the real shell asks it on the main thread.
  const bool wanted = !still_wanted || still_wanted();
  return child_request("show-child", label, "", [wanted](Child& c) { c.visible = c.visible || wanted; });
}

Result<void> FakeWindowShell::hide_child_impl(const std::string& label) {
  return child_request("hide-child", label, "", [](Child& c) { c.visible = false; });
}

Result<void> FakeWindowShell::close_child_impl(const std::string& label) {
  auto closed = child_request("close-child", label, "", [](Child&) {});
  if (closed) {
    std::lock_guard lock(mutex_);
    children_.erase(label);
  }
  return closed;
}

Result<void> FakeWindowShell::eval_in_child_impl(const std::string& label, const std::string& script) {
  return child_request("eval-child", label, script, [](Child&) {});
}

Result<void> FakeWindowShell::navigate_child_impl(const std::string& label, const std::string& url) {
  return child_request("navigate-child", label, url, [&](Child& c) { c.url = url; });
}

void FakeWindowShell::record(const std::string& kind, const std::string& label, const std::string& text) {
  std::lock_guard lock(mutex_);
  requests_.push_back({kind, label, text});
}

void FakeWindowShell::set_cookies(std::vector<platform::Cookie> cookies) {
  std::lock_guard lock(mutex_);
  cookies_ = std::move(cookies);
}

std::vector<platform::Cookie> FakeWindowShell::cookies() const {
  std::lock_guard lock(mutex_);
  return cookies_;
}

Result<std::vector<platform::Cookie>> FakeWindowShell::child_cookies_for_impl(const std::string& label,
                                                                            const std::string& url) {
  std::vector<platform::Cookie> sent;
  auto read = child_request("cookies-for", label, url, [&](Child&) {
    auto host_start = url.find("://");
    std::string host = host_start == std::string::npos ? url : url.substr(host_start + 3);
    host = host.substr(0, host.find_first_of("/:?#"));
    for (const auto& cookie : cookies_) {
      std::string domain = cookie.domain.value_or("");
      while (domain.starts_with('.')) domain.erase(0, 1);
      if (!domain.empty() && (host == domain || host.ends_with("." + domain))) sent.push_back(cookie);
    }
  });
  if (!read) return std::unexpected(read.error());
  return sent;
}

Result<std::vector<platform::Cookie>> FakeWindowShell::child_cookies_impl(const std::string& label) {
  std::vector<platform::Cookie> all;
  auto read = child_request("cookies", label, "", [&](Child&) { all = cookies_; });
  if (!read) return std::unexpected(read.error());
  return all;
}

Result<void> FakeWindowShell::delete_child_cookie_impl(const std::string& label, const platform::Cookie& cookie) {
  return child_request("delete-cookie", label, cookie.name + "@" + cookie.domain.value_or(""),
                       [&](Child&) { std::erase(cookies_, cookie); });
}

}  // namespace corvantel::test
