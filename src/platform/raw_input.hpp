#pragma once
// Raw key and pointer-button events of the whole X display, through XInput 2, for gestures that
// no single window sees (tapping Control twice).
//
// The X connection is XCB's, loaded at run time (libxcb and libxcb-xinput), never Xlib's: Xlib's
// error handler is process-wide and its default ends the process, while XCB hands every error
// back as a value. The connection is this listener's own; the toolkit's is never touched.

#include <bitset>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace corvantel::platform {

struct RawInput {
  enum class Kind { KeyPress, KeyRelease, ButtonPress };
  Kind kind = Kind::KeyPress;
  std::uint32_t keycode = 0;  // keys only
  bool control = false;       // keys only: the key carries Control_L or Control_R
};

// Blocks the calling thread for as long as the display delivers events, handing each raw key
// press, key release and button press of every master device to `on_input` on this thread.
// Returns only when setting up or reading fails, with the reason: "the X server has no XInput 2",
// or a text of our own for a connection failure or an X error. Nothing here logs key codes.
std::string listen_for_raw_input(const std::function<void(const RawInput&)>& on_input);

inline constexpr std::uint32_t kControlLeftKeysym = 0xffe3;
inline constexpr std::uint32_t kControlRightKeysym = 0xffe4;

// The keycodes whose keysym list, in any column, holds Control_L or Control_R, from a keyboard
// mapping: `keysyms` holds `per_keycode` entries for each keycode from `min_keycode` on.
std::bitset<256> control_keycodes(std::uint8_t min_keycode, std::uint8_t per_keycode,
                                  std::span<const std::uint32_t> keysyms);

}  // namespace corvantel::platform
