#pragma once
// A recording window shell for tests of code that drives windows: keeps each window's address,
// records every request, and never needs a display. Any thread may use it.
//
// Child webviews are kept too. Their requests act at once (as on the main thread) and are
// recorded with the kinds "add-child", "position" ("x,y"), "size" ("w,h"), "show-child",
// "hide-child", "close-child", "eval-child", "navigate-child", "cookies-for" (the address),
// "cookies" and "delete-cookie" ("name@domain"); a request for a child that
// does not exist fails like the real shell's, and a chosen request can be made to fail.

#include <functional>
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

  // --- child webviews ---
  struct Child {
    std::string window;
    std::string url;
    bool visible = true;
    int x = 0, y = 0, width = 0, height = 0;
    platform::ChildWebviewSpec spec;  // the hooks, for tests that play the page
  };
  std::optional<Child> child(const std::string& label) const;
  // The child's page moved (a link, a load).
  void set_child_url(const std::string& label, const std::string& url);
  // The next requests of `kind` for `label` fail with `error` (add-child: the new child's label).
  void fail_child_requests(const std::string& kind, const std::string& label, const std::string& error);
  // The child's window closed under it: it goes without a request.
  void drop_child(const std::string& label);

  // The one cookie store every child uses. A read for an address gives the cookies whose domain,
  // leading dots dropped, is the address's host or a domain above it, in the order set.
  void set_cookies(std::vector<platform::Cookie> cookies);
  std::vector<platform::Cookie> cookies() const;

  std::vector<Request> requests() const;
  std::vector<std::string> texts(const std::string& kind, const std::string& label) const;
  // "kind label" for every request of the given kinds, in order.
  std::vector<std::string> trace(const std::vector<std::string>& kinds) const;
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

  Result<void> add_child_webview_impl(const std::string& window_label, const platform::ChildWebviewSpec& spec) override;
  std::vector<std::string> child_webview_labels_impl() const override;
  Result<void> set_child_position_impl(const std::string& label, double x, double y) override;
  Result<void> set_child_size_impl(const std::string& label, double width, double height) override;
  Result<void> show_child_impl(const std::string& label, std::function<bool()> still_wanted) override;
  Result<void> hide_child_impl(const std::string& label) override;
  Result<void> close_child_impl(const std::string& label) override;
  Result<void> eval_in_child_impl(const std::string& label, const std::string& script) override;
  Result<void> navigate_child_impl(const std::string& label, const std::string& url) override;
  Result<std::vector<platform::Cookie>> child_cookies_for_impl(const std::string& label, const std::string& url) override;
  Result<std::vector<platform::Cookie>> child_cookies_impl(const std::string& label) override;
  Result<void> delete_child_cookie_impl(const std::string& label, const platform::Cookie& cookie) override;

 private:
  void record(const std::string& kind, const std::string& label, const std::string& text);
  // Records the request and applies `change` to the child, or answers the error.
  Result<void> child_request(const std::string& kind, const std::string& label, const std::string& text,
                             const std::function<void(Child&)>& change);

  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> windows_;  // label, current address
  std::vector<Request> requests_;
  std::optional<std::string> focused_;
  std::map<std::string, std::pair<std::optional<bool>, std::optional<bool>>> window_states_;
  std::map<std::string, Child> children_;
  std::map<std::pair<std::string, std::string>, std::string> failures_;
  std::vector<platform::Cookie> cookies_;  // (kind, label) -> error
};

}  // namespace corvantel::test
