#include "platform/download_names.hpp"

#include <algorithm>

#include "base/path_names.hpp"
#include "base/web_address.hpp"

namespace corvantel::platform {
namespace {

// An extension longer than this is not worth keeping when a name must be cut.
constexpr std::size_t kKeptExtensionBytes = 32;

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// `text` cut to at most `bytes`, never inside a UTF-8 sequence. A sequence has at most three
// continuation bytes, so a longer run is no sequence to keep whole (the text is not UTF-8 there)
// and is cut where the limit falls: a name of such bytes never shrinks to nothing.
std::string_view cut_utf8(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t start = bytes;
  while (start > 0 && bytes - start < 3 && is_continuation_byte(text[start])) --start;
  return text.substr(0, is_continuation_byte(text[start]) ? bytes : start);
}

struct SplitName {
  std::string_view stem;
  std::string dot_extension;  // "" or "." and the extension
};

SplitName split_name(std::string_view name) {
  auto extension = name_extension(name);
  if (!extension || extension->size() > kKeptExtensionBytes) return {name, {}};
  return {name.substr(0, name.size() - extension->size() - 1), "." + std::string(*extension)};
}

// stem + middle + extension, the stem cut so the whole fits in one file name.
std::string fitted(const SplitName& split, std::string_view middle) {
  const std::size_t room =
      kMaxDownloadNameBytes - std::min(kMaxDownloadNameBytes, middle.size() + split.dot_extension.size());
  std::string name(cut_utf8(split.stem, room));
  name += middle;
  name += split.dot_extension;
  return name;
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  std::string name;
  std::ranges::copy_if(suggested, std::back_inserter(name), [](char c) { return c != '/'; });
  if (name.empty() || name == "." || name == "..") return std::string(kFallbackDownloadName);
  if (name.size() <= kMaxDownloadNameBytes) return name;
  return fitted(split_name(name), "");
}

std::string no_place_message(std::string_view address) {
  auto parsed = parse_web_address_text(address);
  auto origin = parsed ? parsed->origin() : std::nullopt;
  return "Could not find a place in the Downloads folder for " + origin.value_or("null");
}

std::optional<std::string> free_download_name(std::string_view name,
                                              const std::function<bool(const std::string&)>& taken) {
  std::string candidate(name);
  if (!taken(candidate)) return candidate;
  const SplitName split = split_name(name);
  for (int number = 1; number <= kMaxNameNumber; ++number) {
    candidate = fitted(split, " (" + std::to_string(number) + ")");
    if (!taken(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace corvantel::platform
