#include "platform/global_shortcuts.hpp"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <glib-unix.h>
#include <glib.h>

#include <cstdlib>
#include <mutex>
#include <strings.h>
#include <vector>

#include "platform/loaded_library.hpp"
#include "platform/shortcut.hpp"

namespace corvantel::platform {
namespace {

// The few libX11 entry points we use, resolved once with dlsym.
struct X11 {
  decltype(&XOpenDisplay) open_display;
  decltype(&XStringToKeysym) string_to_keysym;
  decltype(&XKeysymToKeycode) keysym_to_keycode;
  decltype(&XGrabKey) grab_key;
  decltype(&XUngrabKey) ungrab_key;
  decltype(&XSync) sync;
  decltype(&XSetErrorHandler) set_error_handler;
  decltype(&XPending) pending;
  decltype(&XNextEvent) next_event;
  decltype(&XConnectionNumber) connection_number;
  decltype(&XDefaultRootWindow) default_root_window;
};

const X11* load_x11() {
  static X11 api{};
  static bool loaded = [] {
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    return resolve_symbol(library, "XOpenDisplay", api.open_display) &&
           resolve_symbol(library, "XStringToKeysym", api.string_to_keysym) &&
           resolve_symbol(library, "XKeysymToKeycode", api.keysym_to_keycode) && resolve_symbol(library, "XGrabKey", api.grab_key) &&
           resolve_symbol(library, "XUngrabKey", api.ungrab_key) && resolve_symbol(library, "XSync", api.sync) &&
           resolve_symbol(library, "XSetErrorHandler", api.set_error_handler) && resolve_symbol(library, "XPending", api.pending) &&
           resolve_symbol(library, "XNextEvent", api.next_event) &&
           resolve_symbol(library, "XConnectionNumber", api.connection_number) &&
           resolve_symbol(library, "XDefaultRootWindow", api.default_root_window);
  }();
  return loaded ? &api : nullptr;
}

struct Grab {
  KeyCode keycode;
  unsigned int modifiers;
  std::function<void()> on_press;
};

// Main thread only: our own X connection, watched by the GLib main loop.
struct Grabs {
  Display* display = nullptr;
  std::vector<Grab> grabs;
};

Grabs& grabs() {
  static Grabs g;
  return g;
}

// Caps Lock and Num Lock must not stop a shortcut: each grab is repeated with them.
constexpr unsigned int kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// Errors of a grab arrive asynchronously; XSync with this handler installed turns them into a
// result for the request that caused them. Errors of other connections go to the old handler.
Display* g_trapped_display = nullptr;
int g_trapped_error = 0;
XErrorHandler g_previous_handler = nullptr;

int trap_error(Display* display, XErrorEvent* event) {
  if (display == g_trapped_display) {
    if (g_trapped_error == 0) g_trapped_error = event->error_code;
    return 0;
  }
  return g_previous_handler ? g_previous_handler(display, event) : 0;
}

unsigned int x_modifiers(std::uint8_t modifiers) {
  unsigned int mask = 0;
  if (modifiers & kShift) mask |= ShiftMask;
  if (modifiers & kControl) mask |= ControlMask;
  if (modifiers & kAlt) mask |= Mod1Mask;
  if (modifiers & kSuper) mask |= Mod4Mask;
  return mask;
}

gboolean dispatch_x_events(gint, GIOCondition, gpointer) {
  const X11* x = load_x11();
  auto& g = grabs();
  while (x->pending(g.display) > 0) {
    XEvent event;
    x->next_event(g.display, &event);
    if (event.type != KeyPress) continue;
    const unsigned int state = event.xkey.state & ~(LockMask | Mod2Mask);
    for (const auto& grab : g.grabs) {
      if (grab.keycode == event.xkey.keycode && grab.modifiers == state && grab.on_press) grab.on_press();
    }
  }
  return G_SOURCE_CONTINUE;
}

Result<Display*> connection(const X11& x) {
  auto& g = grabs();
  if (g.display != nullptr) return g.display;
  g.display = x.open_display(nullptr);
  if (g.display == nullptr) return fail("cannot open the X display");
  g_unix_fd_add(x.connection_number(g.display), G_IO_IN, dispatch_x_events, nullptr);
  return g.display;
}

}  // namespace

bool is_wayland_session() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && *wayland != '\0') return true;
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return type != nullptr && g_utf8_validate(type, -1, nullptr) && strcasecmp(type, "wayland") == 0;
}

Result<void> register_global_shortcut(const std::string& text, std::function<void()> on_press) {
  auto shortcut = parse_shortcut(text);
  if (!shortcut) return fail(shortcut.error());
  if (is_wayland_session()) return fail("Wayland gives no app the keys of other apps");
  const X11* x = load_x11();
  if (x == nullptr) return fail("libX11 is not available");
  auto display = connection(*x);
  if (!display) return fail(display.error());

  const KeySym keysym = x->string_to_keysym(shortcut->keysym.c_str());
  const KeyCode keycode = keysym == NoSymbol ? 0 : x->keysym_to_keycode(*display, keysym);
  if (keycode == 0) return fail("the key " + shortcut->keysym + " is not on this keyboard");
  const unsigned int modifiers = x_modifiers(shortcut->modifiers);
  const Window root = x->default_root_window(*display);

  g_trapped_display = *display;
  g_trapped_error = 0;
  g_previous_handler = x->set_error_handler(trap_error);
  for (unsigned int variant : kLockVariants) x->grab_key(*display, keycode, modifiers | variant, root, True, GrabModeAsync, GrabModeAsync);
  x->sync(*display, False);
  const int error = g_trapped_error;
  if (error != 0) {
    for (unsigned int variant : kLockVariants) x->ungrab_key(*display, keycode, modifiers | variant, root);
    x->sync(*display, False);
  }
  x->set_error_handler(g_previous_handler);
  g_trapped_display = nullptr;

  if (error == BadAccess) return fail("another program uses this shortcut");
  if (error != 0) return fail("the X server refused the shortcut (error " + std::to_string(error) + ")");
  grabs().grabs.push_back(Grab{keycode, modifiers, std::move(on_press)});
  return {};
}

}  // namespace corvantel::platform
