#include "hosts/line_protocol.hpp"

#include <charconv>
#include <utility>

#include "base/unicode_text.hpp"

namespace corvantel::hosts {
namespace {

constexpr std::string_view kDrainingPrefix = "Draining:";
constexpr std::string_view kRunningPrefix = "Running: ";
constexpr std::string_view kNoticePrefix = "Notice: ";
constexpr std::string_view kVersionPrefix = "Version: ";
constexpr std::string_view kAppPrefix = "App: ";

std::optional<std::int64_t> parse_count(std::string_view text) {
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  // One sign at most: "+-2" and "++2" are not numbers.
  if (text.empty() || text.front() == '+' || (plus && text.front() == '-')) return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

void LineFramer::keep(std::string_view part) {
  if (dropping_) return;
  const std::size_t room = max_line_bytes_ - pending_.size();
  if (part.size() <= room) {
    pending_.append(part);
    return;
  }
  pending_.append(part.substr(0, room));
  // When the first dropped byte continues a character, that character goes too.
  if (is_continuation_byte(part[room])) {
    while (!pending_.empty() && is_continuation_byte(pending_.back())) pending_.pop_back();
    if (!pending_.empty()) pending_.pop_back();
  }
  dropping_ = true;
}

std::vector<std::string> LineFramer::feed(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', start)) {
    keep(bytes.substr(start, at - start));
    // A cut line lost its real end, carriage return included.
    if (!dropping_ && !pending_.empty() && pending_.back() == '\r') pending_.pop_back();
    lines.push_back(std::move(pending_));
    pending_.clear();
    dropping_ = false;
    start = at + 1;
  }
  keep(bytes.substr(start));
  return lines;
}

std::optional<std::string> LineFramer::finish() {
  dropping_ = false;
  if (pending_.empty()) return std::nullopt;
  return std::exchange(pending_, std::string());
}

OutputLine classify_output_line(std::string_view line) {
  if (line.starts_with(kDrainingPrefix)) return output::Draining{};
  if (line.starts_with(kRunningPrefix)) {
    if (auto count = parse_count(trim_white_space(line.substr(kRunningPrefix.size())))) {
      return output::Running{*count};
    }
  }
  if (line.starts_with(kNoticePrefix)) return output::Notice{std::string(line.substr(kNoticePrefix.size()))};
  if (line.starts_with(kVersionPrefix)) {
    return output::Version{std::string(trim_white_space(line.substr(kVersionPrefix.size())))};
  }
  if (line.starts_with(kAppPrefix)) return output::App{std::string(trim_white_space(line.substr(kAppPrefix.size())))};
  return output::FreeText{};
}

}  // namespace corvantel::hosts
