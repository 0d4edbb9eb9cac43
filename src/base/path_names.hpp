#pragma once
// File names and path components read as byte strings, the way the system reads them: a
// backslash is an ordinary byte, repeated separators and "." components change nothing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvantel {

// The path's components: "/" first for an absolute path, then each name, without empty
// components (repeated or trailing separators) and without "." (kept only as the first
// component of a relative path, as in "./a").
std::vector<std::string_view> path_components(std::string_view path);

// The same path by component: "/a//b/" and "/a/./b" name "/a/b".
bool same_path(std::string_view a, std::string_view b);

// The last component when it is an ordinary name; none for a root, "..", "." alone or "".
std::optional<std::string> last_name(std::string_view path);

// The text after the last dot of a file name; none when the name has no dot, when its only dot
// is its first character (".png"), or when it is "..". "archive." has the empty extension.
std::optional<std::string_view> name_extension(std::string_view name);

}  // namespace corvantel
