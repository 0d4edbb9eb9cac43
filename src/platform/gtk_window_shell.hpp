#pragma once
// The real window shell on GTK 3 and WebKitGTK 4.1.
//
// Each window is a GtkWindow holding a vertical box: an optional slot for a menu bar on top, and
// below it a GtkOverlay whose main child is the webview. The overlay covers only the page area,
// so child webviews laid over the page use page coordinates.

#include <mutex>
#include <unordered_map>

#include "platform/window_shell.hpp"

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
  GtkWidget* menu_slot(const std::string& label) const;
  GtkWidget* overlay(const std::string& label) const;
  // Main thread only: the label of a top-level webview of this shell, or none (a child webview
  // laid over a page, or one this shell did not create).
  std::optional<std::string> label_of_webview(WebKitWebView* view) const;

  // Main thread: called after a window has been destroyed and forgotten.
  void set_on_window_gone(std::function<void(const std::string& label)> fn) { on_window_gone_ = std::move(fn); }

 protected:
  bool create_window_impl(const WindowSpec& spec) override;
  void show_impl(const std::string& label) override;
  void hide_impl(const std::string& label) override;
  void focus_impl(const std::string& label) override;
  void minimize_impl(const std::string& label) override;
  void close_impl(const std::string& label) override;
  void set_title_impl(const std::string& label, const std::string& title) override;
  void set_background_impl(const std::string& label, const std::string& rgb) override;
  void eval_impl(const std::string& label, const std::string& script) override;
  void navigate_impl(const std::string& label, const std::string& url) override;
  void reload_impl(const std::string& label) override;
  std::optional<std::string> webview_url_impl(const std::string& label) const override;
  bool has_window_impl(const std::string& label) const override;
  std::vector<std::string> window_labels_impl() const override;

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
  struct SignalContext;
  static int decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, int type, void* data);

  // Runs `fn` with the window's widgets on the main thread, or does nothing when it is gone.
  void with_widgets(const std::string& label, std::function<void(const Widgets&)> fn);
  void forget(const std::string& label);

  // Main thread only.
  std::unordered_map<std::string, Widgets> widgets_;
  std::function<void(const std::string&)> on_window_gone_;

  // Any thread: which labels exist and each webview's current address.
  mutable std::mutex mirror_mutex_;
  std::unordered_map<std::string, Mirror> mirror_;
};

}  // namespace corvantel::platform
