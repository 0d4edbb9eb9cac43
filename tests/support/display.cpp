#include "support/display.hpp"

#include <X11/Xlib.h>
#include <glib.h>

#include "support/process.hpp"

namespace corvantel::test {

std::string find_visible_window(const std::string& title_regex) {
  auto found = run_process({"xdotool", "search", "--onlyvisible", "--name", title_regex}, {}, std::chrono::seconds(10));
  if (found.status.code != 0) return {};
  auto end = found.out.find('\n');
  return found.out.substr(0, end);
}

std::vector<std::string> visible_windows_of(int pid) {
  auto found = run_process({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, {},
                           std::chrono::seconds(10));
  std::vector<std::string> ids;
  std::size_t start = 0;
  for (auto end = found.out.find('\n'); end != std::string::npos; end = found.out.find('\n', start)) {
    if (end > start) ids.push_back(found.out.substr(start, end - start));
    start = end + 1;
  }
  return ids;
}

bool request_window_close(const std::string& window_id) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(std::stoul(window_id));
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event) != 0;
  XSync(display, False);
  XCloseDisplay(display);
  return sent;
}

int mapped_popups() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return -1;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  int popups = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display, children[i], &attributes) && attributes.override_redirect &&
          attributes.map_state == IsViewable)
        ++popups;
    }
    XFree(children);
  }
  XCloseDisplay(display);
  return popups;
}

CoveringWindow::CoveringWindow(int x, int y, int width, int height, unsigned long rgb)
    : display_(XOpenDisplay(nullptr)) {
  auto* display = static_cast<Display*>(display_);
  if (display == nullptr) return;
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = rgb;
  window_ = XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display, window_);
  XSync(display, False);
}

CoveringWindow::~CoveringWindow() {
  auto* display = static_cast<Display*>(display_);
  if (display == nullptr) return;
  XDestroyWindow(display, window_);
  XSync(display, False);
  XCloseDisplay(display);
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

}  // namespace corvantel::test
