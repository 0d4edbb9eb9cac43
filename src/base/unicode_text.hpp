#pragma once
// UTF-8 helpers shared by every module that reads outside text: validity, Unicode White_Space,
// trimming, and lossy conversion for display.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvantel {

// The code points with the Unicode White_Space property.
bool is_white_space(char32_t c);

bool is_valid_utf8(std::string_view text);

// Length in bytes of the white-space character (Unicode White_Space) that starts `text`, or 0.
// `text` must be valid UTF-8.
std::size_t white_space_length(std::string_view text);

// `text` without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_trailing_white_space(std::string_view text);
bool is_blank(std::string_view text);

// Bytes that are not valid UTF-8 replaced by U+FFFD, for showing paths as text.
std::string lossy_utf8(std::string_view bytes);

// `text` itself when it has at most `max_chars` characters (Unicode scalar values; a byte that is
// not valid UTF-8 counts as one); otherwise its first `max_chars` characters followed by "…".
// For showing or logging outside text at a bounded length.
std::string shorten_text(std::string_view text, std::size_t max_chars);

// `text` (valid UTF-8) with every control character replaced by a sign that shows: U+2400 to
// U+241F for the C0 controls ("␀", "␉", "␊" …), U+2421 for DEL, U+FFFD for the C1 controls. For
// outside text shown in a label, where a NUL would end the text and a line break would move what
// follows it.
std::string with_visible_controls(std::string_view text);

}  // namespace corvantel
