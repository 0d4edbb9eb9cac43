#include "platform/raw_input.hpp"

#include <dlfcn.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xproto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/loaded_library.hpp"

namespace corvantel::platform {
namespace {

constexpr const char* kNoXInput2 = "the X server has no XInput 2";
constexpr const char* kExtensionName = "XInputExtension";
// The server treats a client by the version it asked for. Under 2.0 rules raw events stop while
// another client holds a grab, so the keys released during a global shortcut's grab would never
// be seen released; from 2.1 on raw events arrive whatever the grabs.
constexpr std::uint16_t kMinorVersion = 2;

// The XCB entry points we use, resolved once. libxcb-xinput brings libxcb in as its own
// dependency, so both handles name the same library the toolkit may already have loaded.
struct Xcb {
  decltype(&xcb_connect) connect;
  decltype(&xcb_connection_has_error) connection_has_error;
  decltype(&xcb_disconnect) disconnect;
  decltype(&xcb_get_setup) get_setup;
  decltype(&xcb_setup_roots_iterator) setup_roots_iterator;
  decltype(&xcb_screen_next) screen_next;
  decltype(&xcb_query_extension) query_extension;
  decltype(&xcb_query_extension_reply) query_extension_reply;
  decltype(&xcb_get_keyboard_mapping) get_keyboard_mapping;
  decltype(&xcb_get_keyboard_mapping_reply) get_keyboard_mapping_reply;
  decltype(&xcb_get_keyboard_mapping_keysyms) keyboard_mapping_keysyms;
  decltype(&xcb_get_keyboard_mapping_keysyms_length) keyboard_mapping_keysyms_length;
  decltype(&xcb_request_check) request_check;
  decltype(&xcb_wait_for_event) wait_for_event;
  decltype(&xcb_input_xi_query_version) xi_query_version;
  decltype(&xcb_input_xi_query_version_reply) xi_query_version_reply;
  decltype(&xcb_input_xi_select_events_checked) xi_select_events_checked;
};

const Xcb* load_xcb() {
  static Xcb api{};
  static const bool loaded = [] {
    void* core = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    void* input = dlopen("libxcb-xinput.so.0", RTLD_NOW | RTLD_LOCAL);
    if (core == nullptr || input == nullptr) return false;
    return resolve_symbol(core, "xcb_connect", api.connect) &&
           resolve_symbol(core, "xcb_connection_has_error", api.connection_has_error) &&
           resolve_symbol(core, "xcb_disconnect", api.disconnect) && resolve_symbol(core, "xcb_get_setup", api.get_setup) &&
           resolve_symbol(core, "xcb_setup_roots_iterator", api.setup_roots_iterator) &&
           resolve_symbol(core, "xcb_screen_next", api.screen_next) &&
           resolve_symbol(core, "xcb_query_extension", api.query_extension) &&
           resolve_symbol(core, "xcb_query_extension_reply", api.query_extension_reply) &&
           resolve_symbol(core, "xcb_get_keyboard_mapping", api.get_keyboard_mapping) &&
           resolve_symbol(core, "xcb_get_keyboard_mapping_reply", api.get_keyboard_mapping_reply) &&
           resolve_symbol(core, "xcb_get_keyboard_mapping_keysyms", api.keyboard_mapping_keysyms) &&
           resolve_symbol(core, "xcb_get_keyboard_mapping_keysyms_length", api.keyboard_mapping_keysyms_length) &&
           resolve_symbol(core, "xcb_request_check", api.request_check) &&
           resolve_symbol(core, "xcb_wait_for_event", api.wait_for_event) &&
           resolve_symbol(input, "xcb_input_xi_query_version", api.xi_query_version) &&
           resolve_symbol(input, "xcb_input_xi_query_version_reply", api.xi_query_version_reply) &&
           resolve_symbol(input, "xcb_input_xi_select_events_checked", api.xi_select_events_checked);
  }();
  return loaded ? &api : nullptr;
}

// Replies, errors and events are allocated by XCB with malloc.
struct FreeWithFree {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbPtr = std::unique_ptr<T, FreeWithFree>;

std::string connection_error_text(int code) {
  switch (code) {
    case XCB_CONN_CLOSED_PARSE_ERR: return "the DISPLAY variable does not name an X display";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "the X display has no such screen";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "the X server does not support a needed extension";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "out of memory for the X connection";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "a request was too long for the X server";
    default: return "the connection to the X display failed";
  }
}

std::string x_error_text(const xcb_generic_error_t& error, const char* request) {
  return "the X server refused " + std::string(request) + " (error " + std::to_string(error.error_code) + ")";
}

// The connection's failure when it has one, else the X error of the reply, else a generic text.
std::string reply_failure(const Xcb& x, xcb_connection_t* c, xcb_generic_error_t* error, const char* request) {
  XcbPtr<xcb_generic_error_t> owned(error);
  if (int code = x.connection_has_error(c); code != 0) return connection_error_text(code);
  if (owned) return x_error_text(*owned, request);
  return "no answer from the X server to " + std::string(request);
}

struct Connection {
  const Xcb& x;
  xcb_connection_t* c;
  ~Connection() { x.disconnect(c); }
};

xcb_window_t root_of_screen(const Xcb& x, xcb_connection_t* c, int screen) {
  auto roots = x.setup_roots_iterator(x.get_setup(c));
  for (int i = 0; i < screen && roots.rem > 0; ++i) x.screen_next(&roots);
  return roots.rem > 0 ? roots.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

}  // namespace

std::bitset<256> control_keycodes(std::uint8_t min_keycode, std::uint8_t per_keycode,
                                  std::span<const std::uint32_t> keysyms) {
  std::bitset<256> out;
  if (per_keycode == 0) return out;
  for (std::size_t i = 0; i < keysyms.size(); ++i) {
    if (keysyms[i] != kControlLeftKeysym && keysyms[i] != kControlRightKeysym) continue;
    const std::size_t keycode = min_keycode + i / per_keycode;
    if (keycode < out.size()) out.set(keycode);
  }
  return out;
}

std::string listen_for_raw_input(const std::function<void(const RawInput&)>& on_input) {
  const Xcb* loaded = load_xcb();
  if (loaded == nullptr) return "libxcb-xinput is not available";
  const Xcb& x = *loaded;

  int screen = 0;
  Connection connection{x, x.connect(nullptr, &screen)};
  xcb_connection_t* c = connection.c;
  if (int code = x.connection_has_error(c); code != 0) return connection_error_text(code);
  const xcb_window_t root = root_of_screen(x, c, screen);
  if (root == XCB_WINDOW_NONE) return connection_error_text(XCB_CONN_CLOSED_INVALID_SCREEN);

  xcb_generic_error_t* error = nullptr;
  XcbPtr<xcb_query_extension_reply_t> extension(x.query_extension_reply(
      c, x.query_extension(c, static_cast<std::uint16_t>(std::strlen(kExtensionName)), kExtensionName), &error));
  if (!extension) return reply_failure(x, c, error, "QueryExtension");
  if (!extension->present) return kNoXInput2;
  const std::uint8_t input_opcode = extension->major_opcode;

  XcbPtr<xcb_input_xi_query_version_reply_t> version(
      x.xi_query_version_reply(c, x.xi_query_version(c, 2, kMinorVersion), &error));
  // A server with only the first XInput does not know the request at all.
  if (!version && error != nullptr && error->error_code == XCB_REQUEST && x.connection_has_error(c) == 0) {
    std::free(error);
    return kNoXInput2;
  }
  if (!version) return reply_failure(x, c, error, "XIQueryVersion");
  if (version->major_version < 2) return kNoXInput2;

  const xcb_setup_t* setup = x.get_setup(c);
  const std::uint8_t min_keycode = setup->min_keycode;
  XcbPtr<xcb_get_keyboard_mapping_reply_t> mapping(x.get_keyboard_mapping_reply(
      c, x.get_keyboard_mapping(c, min_keycode, static_cast<std::uint8_t>(setup->max_keycode - min_keycode + 1)),
      &error));
  if (!mapping) return reply_failure(x, c, error, "GetKeyboardMapping");
  const auto* syms = x.keyboard_mapping_keysyms(mapping.get());
  const auto count = static_cast<std::size_t>(std::max(0, x.keyboard_mapping_keysyms_length(mapping.get())));
  const std::bitset<256> controls =
      control_keycodes(min_keycode, mapping->keysyms_per_keycode, std::span<const std::uint32_t>(syms, count));
  mapping.reset();

  struct {
    xcb_input_event_mask_t head;
    std::uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
         XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
             XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
  if (auto* refused = x.request_check(c, x.xi_select_events_checked(c, root, 1, &mask.head))) {
    return reply_failure(x, c, refused, "XISelectEvents");
  }

  for (;;) {
    XcbPtr<xcb_generic_event_t> event(x.wait_for_event(c));
    if (!event) {
      const int code = x.connection_has_error(c);
      return code != 0 ? connection_error_text(code) : "reading events from the X server failed";
    }
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC) continue;  // X errors and core events
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
    if (generic->extension != input_opcode) continue;
    RawInput input;
    switch (generic->event_type) {
      case XCB_INPUT_RAW_KEY_PRESS: input.kind = RawInput::Kind::KeyPress; break;
      case XCB_INPUT_RAW_KEY_RELEASE: input.kind = RawInput::Kind::KeyRelease; break;
      case XCB_INPUT_RAW_BUTTON_PRESS: input.kind = RawInput::Kind::ButtonPress; break;
      default: continue;
    }
    if (input.kind != RawInput::Kind::ButtonPress) {
      const auto* key = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event.get());
      input.keycode = key->detail;
      input.control = key->detail < controls.size() && controls.test(key->detail);
    }
    on_input(input);
  }
}

}  // namespace corvantel::platform
