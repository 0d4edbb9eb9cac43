#pragma once
// Text helpers for paths that are shown or stored as UTF-8: folder lists, page events, dialogs.

#include <string>
#include <string_view>

namespace corvantel::desktop {

// Each invalid UTF-8 sequence (its longest invalid prefix) becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Without Unicode white space at either end. `text` must be valid UTF-8.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace corvantel::desktop
