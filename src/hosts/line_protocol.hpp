#pragma once
// The service child's line protocol: control lines the shell writes to the child's stdin, and
// the framing and classification of the lines the child prints on its stderr.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvantel::hosts {

inline constexpr std::string_view kDrainLine = "Drain:\n";
inline constexpr std::string_view kStopLine = "Stop:\n";
inline constexpr std::string_view kRunningLine = "Running:\n";

// The reader takes the pipe in reads of this size.
inline constexpr std::size_t kOutputReadBytes = 8192;
// The most of one line the shell holds. A service (or a tool it runs) may print a line of any
// length; no protocol line comes near this.
inline constexpr std::size_t kMaxLineBytes = 1024 * 1024;

// Cuts a byte stream into lines at each newline, dropping the newline and one carriage return
// before it, even when the two arrive in different reads. Of a line longer than `max_line_bytes`
// only its first bytes are kept (ending at a character boundary, so valid UTF-8 stays valid); the
// rest up to its newline is dropped, and the stream goes on with the next line.
class LineFramer {
 public:
  explicit LineFramer(std::size_t max_line_bytes = kMaxLineBytes) : max_line_bytes_(max_line_bytes) {}

  // Appends `bytes`; returns the lines completed by them.
  std::vector<std::string> feed(std::string_view bytes);
  // At end of stream: the bytes after the last newline as a last line, when there are any.
  std::optional<std::string> finish();

 private:
  void keep(std::string_view part);

  std::size_t max_line_bytes_;
  std::string pending_;
  bool dropping_ = false;  // the pending line is full: bytes up to its newline are dropped
};

namespace output {
struct Draining {};
struct Running {
  std::int64_t count;
};
struct Notice {
  std::string json;  // exactly as received
};
struct Version {
  std::string version;  // trimmed; may be empty
};
struct App {
  std::string address;  // trimmed; the watch parses it
};
struct FreeText {};
}  // namespace output

using OutputLine =
    std::variant<output::Draining, output::Running, output::Notice, output::Version, output::App, output::FreeText>;

// Tests the prefixes in their fixed order; the first that matches decides. A "Running: " line
// whose payload is not a signed 64-bit number falls through to the later tests.
OutputLine classify_output_line(std::string_view line);

}  // namespace corvantel::hosts
