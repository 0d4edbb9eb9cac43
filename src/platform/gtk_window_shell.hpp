#pragma once
// The real window shell on GTK 3 and WebKitGTK 4.1.
//
// Each window is a GtkWindow holding a vertical box: an optional slot for a menu bar on top, and
// below it a GtkOverlay whose main child is the webview. The overlay covers only the page area,
// so child webviews laid over the page use page coordinates. The overlay sits in an event box
// with a window of its own, which clips the children to the page area: a tab placed partly
// above the page never covers the menu bar.

#include <mutex>
#include <unordered_map>

#include "platform/gtk_menu.hpp"
#include "platform/window_shell.hpp"
#include "platform/window_state.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;

namespace corvantel::platform {

class GtkWindowShell final : public WindowShell {
 public:
  GtkWindowShell() = default;
  ~GtkWindowShell() override;

  // Main thread only: the widgets of a window, for glue code that adds menus or overlays.
  WebKitWebView* webview_widget(const std::string& label) const;
  GtkWidget* window_widget(const std::string& label) const;
  // The window's widget while it is mapped (on the screen, or minimized); null while it is hidden
  // or when there is no such window.
  GtkWidget* shown_window_widget(const std::string& label) const;
  GtkWidget* menu_slot(const std::string& label) const;
  GtkWidget* overlay(const std::string& label) const;
  WebKitWebView* child_webview_widget(const std::string& label) const;
  // Main thread only: the label of a top-level webview of this shell, or none (a child webview
  // laid over a page, or one this shell did not create).
  std::optional<std::string> label_of_webview(WebKitWebView* view) const;

  // Main thread, before windows are created: remember sizes and states in `file`, restore them
  // when a window of a remembered label is created, save when a window closes and at save time.
  // A `file` that is there but cannot be read (a FIFO, a device, too large) turns this off.
  void enable_window_state(std::filesystem::path file);
  void save_window_state();

  // Any thread: replaces the window's menu bar whole (and its keyboard accelerators). Items whose
  // id starts "native:" are handled here (editing commands go to the page); every other choice
  // reaches `on_activate` on the main thread.
  void set_menu_bar(const std::string& label, Menu menu, MenuActivation on_activate);

  // Main thread: called after a window has been destroyed and forgotten.
  void set_on_window_gone(std::function<void(const std::string& label)> fn) { on_window_gone_ = std::move(fn); }
  // Main thread: called when a window gains (true) or loses (false) the keyboard focus.
  void set_on_window_focus(std::function<void(const std::string& label, bool gained)> fn) {
    on_window_focus_ = std::move(fn);
  }
  // Main thread: files dragged from other programs onto the webview of a window (never reported
  // for the window itself as well, so a page hears each drop once).
  void set_on_drag_drop(std::function<void(const std::string& label, const DragDropEvent& event)> fn) {
    on_drag_drop_ = std::move(fn);
  }

 protected:
  bool create_window_impl(const WindowSpec& spec) override;
  void show_impl(const std::string& label) override;
  void hide_impl(const std::string& label) override;
  void focus_impl(const std::string& label) override;
  void minimize_impl(const std::string& label) override;
  void close_impl(const std::string& label) override;
  void destroy_impl(const std::string& label) override;
  void center_impl(const std::string& label) override;
  void set_inner_size_impl(const std::string& label, int width, int height) override;
  void set_title_impl(const std::string& label, const std::string& title) override;
  void set_background_impl(const std::string& label, const std::string& rgb) override;
  void eval_impl(const std::string& label, const std::string& script) override;
  void navigate_impl(const std::string& label, const std::string& url) override;
  void reload_impl(const std::string& label) override;
  std::optional<std::string> webview_url_impl(const std::string& label) const override;
  bool has_window_impl(const std::string& label) const override;
  std::vector<std::string> window_labels_impl() const override;
  // GTK 3 has one dark preference for the whole process: every window follows the last request.
  void set_theme_impl(const std::string& label, WindowTheme theme) override;
  std::optional<ColorScheme> color_scheme_impl(const std::string& label) const override;
  bool has_focus_impl(const std::string& label) const override;
  std::optional<bool> is_visible_impl(const std::string& label) const override;
  std::optional<bool> is_minimized_impl(const std::string& label) const override;

  Result<void> add_child_webview_impl(const std::string& window_label, const ChildWebviewSpec& spec) override;
  std::vector<std::string> child_webview_labels_impl() const override;
  Result<void> set_child_position_impl(const std::string& label, double x, double y) override;
  Result<void> set_child_size_impl(const std::string& label, double width, double height) override;
  Result<void> show_child_impl(const std::string& label, std::function<bool()> still_wanted) override;
  Result<void> hide_child_impl(const std::string& label) override;
  Result<void> close_child_impl(const std::string& label) override;
  Result<void> eval_in_child_impl(const std::string& label, const std::string& script) override;
  Result<void> navigate_child_impl(const std::string& label, const std::string& url) override;
  Result<std::vector<Cookie>> child_cookies_for_impl(const std::string& label, const std::string& url) override;
  Result<std::vector<Cookie>> child_cookies_impl(const std::string& label) override;
  Result<void> delete_child_cookie_impl(const std::string& label, const Cookie& cookie) override;

 private:
  struct Widgets {
    GtkWidget* window = nullptr;
    GtkWidget* menu_slot = nullptr;
    GtkWidget* overlay = nullptr;
    WebKitWebView* webview = nullptr;
  };
  struct Mirror {
    std::string url;
  };
  struct Child {
    WebKitWebView* view = nullptr;
    GtkWidget* overlay = nullptr;
  };
  struct SignalContext;
  void connect_webview_signals(WebKitWebView* view, SignalContext* ctx);
  void note_url(const SignalContext& ctx, const std::string& url);
  // Runs `fn` with the child on the main thread (at once when already there); an error when the
  // child is unknown or the request cannot be queued.
  Result<void> with_child(const std::string& label, std::function<void(const Child&)> fn);
  // The same without asking whether the label is still listed (a close has unlisted it).
  Result<void> act_on_child(const std::string& label, std::function<void(const Child&)> fn);
  // Main thread, when `view` is destroyed: drops the label unless it names another webview now.
  void forget_child(const std::string& label, WebKitWebView* view);
  Result<std::vector<Cookie>> read_child_cookies(const std::string& label, const std::optional<std::string>& url);
  static int decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, int type, void* data);

  // Runs `fn` with the window's widgets on the main thread, or does nothing when it is gone.
  void with_widgets(const std::string& label, std::function<void(const Widgets&)> fn);
  void forget(const std::string& label);

  // Main thread only.
  std::unordered_map<std::string, Widgets> widgets_;
  std::unordered_map<std::string, Child> children_;
  std::function<void(const std::string&)> on_window_gone_;
  std::function<void(const std::string&, bool)> on_window_focus_;
  std::function<void(const std::string&, const DragDropEvent&)> on_drag_drop_;
  std::optional<std::filesystem::path> window_state_file_;
  WindowStates window_states_;

  void restore_window_state(const std::string& label, GtkWidget* window);
  void track_window_state(const std::string& label, GtkWidget* window, SignalContext* ctx);

  // Any thread: which labels exist and each webview's current address.
  mutable std::mutex mirror_mutex_;
  std::unordered_map<std::string, Mirror> mirror_;
  std::unordered_map<std::string, Mirror> child_mirror_;
};

}  // namespace corvantel::platform
