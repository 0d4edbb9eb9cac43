#pragma once
// Absolute addresses that come from outside the shell: links handed to it by the desktop or by a
// second start, and addresses carried inside those links. They are read as a browser reads them
// (the web address reader of base/), so every link a browser accepts, such as a folder link with a
// bare "%" in its folder, reads here too, and means here what it means there. Form decoding of
// query pairs and the paths of file addresses are our own.

#include <optional>
#include <string>
#include <string_view>

namespace corvantel::platform {

struct LinkUrl {
  std::string scheme;               // lower case
  std::optional<std::string> host;  // none without "//"; as a browser writes it: for the web's own
                                    // schemes lower case with IDNA and IP addresses in their normal
                                    // form, IPv6 in brackets; "" for a file address on this machine;
                                    // as written (case kept) for other schemes
  std::optional<int> port;          // none when absent or the scheme's default
  std::string path;                 // still percent-encoded, dot segments resolved
  std::optional<std::string> query; // still percent-encoded
};

// None for text that is not an absolute address, or that holds a NUL byte.
std::optional<LinkUrl> parse_link_url(std::string_view text);

// "scheme://host[:port]" of an http or https address, as a browser serialises an origin: the
// port only when it is not the scheme's default. None for other schemes.
std::optional<std::string> link_origin(const LinkUrl& url);

// %XX escapes decoded to bytes; a "%" without two hex digits stays as it is. With
// `plus_is_space`, "+" is a space (form encoding).
std::string percent_decode(std::string_view text, bool plus_is_space);

// The value of the first pair named `name` in a form-encoded query: the query is split at every
// "&", empty pieces are skipped, each piece is split at its first "=" (no "=": an empty value),
// and names and values are decoded with "+" as a space and ill-formed UTF-8 replaced by U+FFFD.
// A later pair of the same name never counts.
std::optional<std::string> first_query_value(std::string_view query, std::string_view name);

// The local path a "file" address names: its segments percent-decoded to bytes. None for any
// other scheme, or a host other than none, "" or "localhost".
std::optional<std::string> file_url_path(const LinkUrl& url);

}  // namespace corvantel::platform
