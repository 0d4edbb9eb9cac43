#pragma once
// The window shell: windows and their webviews by label, as the subsystems see them.
//
// Requests made by the shell's own code report no errors: a missing window or webview makes a
// request do nothing. Every method may be called from any thread; the GTK implementation hops to
// the main thread itself. Subsystem code takes a `WindowShell&`, so tests pass a recording fake.

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace corvantel::platform {

enum class LoadEvent { Started, Committed, Finished, Failed };

// The appearance a window asks of the toolkit; System follows the desktop.
enum class WindowTheme { System, Light, Dark };
// The appearance a window shows.
enum class ColorScheme { Light, Dark };

// What a webview reports of one download, by the address it was asked for.
struct DownloadEvent {
  enum class Kind { Requested, Finished };
  Kind kind = Kind::Requested;
  std::string url;
  // Requested: the file the download will be written to. Finished: the file, when known.
  std::optional<std::string> path;
  bool success = false;  // Finished: whether the file was written whole
};

// Files dragged onto a webview from another program. Enter and Over come while the drag moves
// over the page, then either Leave or Drop with the local paths of the dropped files, in order.
struct DragDropEvent {
  enum class Kind { Enter, Over, Drop, Leave };
  Kind kind = Kind::Enter;
  std::vector<std::string> paths;  // Drop only
};

struct WindowSpec {
  std::string label;
  std::string title;
  std::string url;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool center = true;
  bool visible = true;
  // Stays above other windows; left out of the taskbar and the pager.
  bool keep_above = false;
  bool skip_taskbar = false;
  // None leaves the appearance as it is (with GTK it is one setting for the whole process).
  std::optional<WindowTheme> theme;
  // Scripts injected at document start into the top frame of every page the webview loads.
  std::vector<std::string> init_scripts;
  // Called on the main thread for the webview's main-frame load events, with the page address.
  std::function<void(const std::string& label, LoadEvent event, const std::string& url)> on_load;
  // Called on the main thread for every navigation the webview asks for; false cancels it.
  // WebKitGTK 4.1 reports main-frame and sub-frame navigations alike and does not say which, so
  // the hook also gets whether a user gesture started the navigation: the only signal that a
  // sub-frame cannot fake on its own. Without a hook every navigation goes ahead.
  std::function<bool(const std::string& label, const std::string& url, bool user_gesture)> on_navigation;
  // Called on the main thread for each request to open a new window. With a hook no window is
  // ever opened; without one the request is refused too.
  std::function<void(const std::string& label, const std::string& url, bool user_gesture)> on_new_window;
  // Main thread. Downloads started by the webview: Requested once the file's place in the
  // Downloads folder is chosen, Finished when the download ends. A webview without this hook
  // downloads nothing: its downloads are cancelled, since no page would hear of them.
  std::function<void(const std::string& label, const DownloadEvent& event)> on_download;
};

// A webview laid over a window's page (a browser tab): a page of its own with its own script
// set, so it gets neither the page API nor any app script, placed in the page's logical
// coordinates. The hooks are called on the main thread, as for a window's webview.
struct ChildWebviewSpec {
  std::string label;
  // Loaded once the webview exists; the navigation hook decides on it like on any navigation.
  std::string url;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool take_focus = false;
  std::function<void(const std::string& label, LoadEvent event, const std::string& url)> on_load;
  std::function<bool(const std::string& label, const std::string& url, bool user_gesture)> on_navigation;
  // The request is always refused; the hook hears the address it asked for.
  std::function<void(const std::string& label, const std::string& url, bool user_gesture)> on_new_window;
};

// One cookie of a webview's store, as WebKit hands it out. A deletion hands the whole record back:
// the store finds the cookie by its name, value, domain and path.
struct Cookie {
  std::string name;
  std::string value;
  std::optional<std::string> domain;  // none: the store gave none
  std::string path;
  std::optional<long long> expires;  // Unix seconds; none: a session cookie
  bool secure = false;
  bool http_only = false;
  bool operator==(const Cookie&) const = default;
};

// Page numbers are outside input and the toolkit's geometry is whole pixels within 16 bits (X11
// and cairo's fixed-point coordinates): positions and sizes are clamped into that range, NaN
// counting as 0, before they are rounded.
inline constexpr double kChildCoordinateLimit = 32767;
inline int clamp_child_coordinate(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::lround(std::clamp(value, -kChildCoordinateLimit - 1, kChildCoordinateLimit)));
}
inline int clamp_child_size(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::lround(std::clamp(value, 0.0, kChildCoordinateLimit)));
}

class WindowShell {
 public:
  virtual ~WindowShell() = default;

  // Creates a top-level window holding one webview, both carrying `spec.label`. Returns false
  // when a window of that label exists already (the existing one is left alone).
  bool create_window(const WindowSpec& spec) { return create_window_impl(spec); }

  void show(const std::string& label) { show_impl(label); }
  void hide(const std::string& label) { hide_impl(label); }
  void focus(const std::string& label) { focus_impl(label); }
  void minimize(const std::string& label) { minimize_impl(label); }
  void close(const std::string& label) { close_impl(label); }
  // Destroys the window and returns once it is gone (or the main loop has ended).
  void destroy(const std::string& label) { destroy_impl(label); }
  // Moves the window to the middle of its screen.
  void center(const std::string& label) { center_impl(label); }
  // Asks for this size of the window's content, in logical pixels.
  void set_inner_size(const std::string& label, int width, int height) { set_inner_size_impl(label, width, height); }
  void set_title(const std::string& label, const std::string& title) { set_title_impl(label, title); }
  // "#RRGGBB"; paints the window behind the page so a theme change shows no flash.
  void set_background(const std::string& label, const std::string& rgb) { set_background_impl(label, rgb); }

  // The toolkit's appearance for the window (and, where the toolkit has only one, the process).
  void set_theme(const std::string& label, WindowTheme theme) { set_theme_impl(label, theme); }
  // What the window shows now; none when the window is missing or cannot tell.
  std::optional<ColorScheme> color_scheme(const std::string& label) const { return color_scheme_impl(label); }

  // Fire and forget: the result and any script error are ignored.
  void eval(const std::string& label, const std::string& script) { eval_impl(label, script); }
  void navigate(const std::string& label, const std::string& url) { navigate_impl(label, url); }
  void reload(const std::string& label) { reload_impl(label); }

  // The webview's current address, read from a mirror kept on every change, so any thread can
  // ask without a round trip to the main thread.
  std::optional<std::string> webview_url(const std::string& label) const { return webview_url_impl(label); }
  bool has_window(const std::string& label) const { return has_window_impl(label); }
  // Whether the window has the keyboard focus now; false for a missing window or when the
  // toolkit cannot tell. From a thread other than the main one this waits for the main loop.
  bool has_focus(const std::string& label) const { return has_focus_impl(label); }
  // Whether the window is shown, and whether it is minimized; none when the window is missing
  // or the toolkit cannot tell. May wait for the main thread: never call them holding a lock.
  std::optional<bool> is_visible(const std::string& label) const { return is_visible_impl(label); }
  std::optional<bool> is_minimized(const std::string& label) const { return is_minimized_impl(label); }
  std::vector<std::string> window_labels() const { return window_labels_impl(); }

  // --- child webviews laid over a window's page (the browser panel's tabs) ---
  // Each request is carried out on the main thread: at once when made there, otherwise queued
  // in the order of asking (the queue is shared with run_on_main) and not waited for. An error
  // means the request could not be delivered: no such webview, or the main loop has ended.
  // `webview_url` reads a child's address too; `window_labels` and `has_window` never list one.

  // Waits until the main thread has built the webview. Refuses a label already in use by any
  // window or child webview, and a window that does not exist.
  Result<void> add_child_webview(const std::string& window_label, const ChildWebviewSpec& spec) {
    return add_child_webview_impl(window_label, spec);
  }
  // Every child webview of every window, in no particular order.
  std::vector<std::string> child_webview_labels() const { return child_webview_labels_impl(); }
  Result<void> set_child_position(const std::string& label, double x, double y) {
    return set_child_position_impl(label, x, y);
  }
  Result<void> set_child_size(const std::string& label, double width, double height) {
    return set_child_size_impl(label, width, height);
  }
  // With `still_wanted`, the main thread asks it when it comes to the show and shows the child only
  // when it answers true: a request made elsewhere that a later one on the main thread (a hide for
  // good) has overtaken is dropped there.
  Result<void> show_child(const std::string& label, std::function<bool()> still_wanted = {}) {
    return show_child_impl(label, std::move(still_wanted));
  }
  Result<void> hide_child(const std::string& label) { return hide_child_impl(label); }
  Result<void> close_child(const std::string& label) { return close_child_impl(label); }
  // The script's result and errors are dropped.
  Result<void> eval_in_child(const std::string& label, const std::string& script) {
    return eval_in_child_impl(label, script);
  }
  Result<void> navigate_child(const std::string& label, const std::string& url) { return navigate_child_impl(label, url); }

  // The cookie store a child webview uses. The two reads wait for the main thread's answer, for
  // a bounded time, and must not be called on the main thread; a deletion is queued and not
  // waited for, like the requests above.
  // The cookies the store would send with a request to `url`.
  Result<std::vector<Cookie>> child_cookies_for(const std::string& label, const std::string& url) {
    return child_cookies_for_impl(label, url);
  }
  // Every cookie of the store.
  Result<std::vector<Cookie>> child_cookies(const std::string& label) { return child_cookies_impl(label); }
  Result<void> delete_child_cookie(const std::string& label, const Cookie& cookie) {
    return delete_child_cookie_impl(label, cookie);
  }

 protected:
  virtual bool create_window_impl(const WindowSpec& spec) = 0;
  virtual void show_impl(const std::string& label) = 0;
  virtual void hide_impl(const std::string& label) = 0;
  virtual void focus_impl(const std::string& label) = 0;
  virtual void minimize_impl(const std::string& label) = 0;
  virtual void close_impl(const std::string& label) = 0;
  virtual void set_title_impl(const std::string& label, const std::string& title) = 0;
  virtual void set_background_impl(const std::string& label, const std::string& rgb) = 0;
  virtual void eval_impl(const std::string& label, const std::string& script) = 0;
  virtual void navigate_impl(const std::string& label, const std::string& url) = 0;
  virtual void reload_impl(const std::string& label) = 0;
  virtual std::optional<std::string> webview_url_impl(const std::string& label) const = 0;
  virtual bool has_window_impl(const std::string& label) const = 0;
  virtual std::vector<std::string> window_labels_impl() const = 0;
  virtual void destroy_impl(const std::string& label) { close_impl(label); }
  virtual void center_impl(const std::string&) {}
  virtual void set_inner_size_impl(const std::string&, int, int) {}
  virtual void set_theme_impl(const std::string&, WindowTheme) {}
  virtual std::optional<ColorScheme> color_scheme_impl(const std::string&) const { return std::nullopt; }
  virtual bool has_focus_impl(const std::string&) const { return false; }
  virtual std::optional<bool> is_visible_impl(const std::string&) const { return std::nullopt; }
  virtual std::optional<bool> is_minimized_impl(const std::string&) const { return std::nullopt; }

  // A shell without child webviews (most test shells) refuses them all.
  static constexpr const char* kNoChildWebviews = "this window shell has no child webviews";
  virtual Result<void> add_child_webview_impl(const std::string&, const ChildWebviewSpec&) {
    return fail(kNoChildWebviews);
  }
  virtual std::vector<std::string> child_webview_labels_impl() const { return {}; }
  virtual Result<void> set_child_position_impl(const std::string&, double, double) { return fail(kNoChildWebviews); }
  virtual Result<void> set_child_size_impl(const std::string&, double, double) { return fail(kNoChildWebviews); }
  virtual Result<void> show_child_impl(const std::string&, std::function<bool()>) { return fail(kNoChildWebviews); }
  virtual Result<void> hide_child_impl(const std::string&) { return fail(kNoChildWebviews); }
  virtual Result<void> close_child_impl(const std::string&) { return fail(kNoChildWebviews); }
  virtual Result<void> eval_in_child_impl(const std::string&, const std::string&) { return fail(kNoChildWebviews); }
  virtual Result<void> navigate_child_impl(const std::string&, const std::string&) { return fail(kNoChildWebviews); }
  virtual Result<std::vector<Cookie>> child_cookies_for_impl(const std::string&, const std::string&) {
    return fail(kNoChildWebviews);
  }
  virtual Result<std::vector<Cookie>> child_cookies_impl(const std::string&) { return fail(kNoChildWebviews); }
  virtual Result<void> delete_child_cookie_impl(const std::string&, const Cookie&) { return fail(kNoChildWebviews); }
};

}  // namespace corvantel::platform
