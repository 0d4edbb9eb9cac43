// The service's stderr: the framer cuts any byte stream into the same lines however the reads
// split it, and every line is classified without a crash.
//
// Input: one byte that chooses where the reads split, then the stream.

#include <string>

#include "fuzz_input.hpp"
#include "hosts/line_protocol.hpp"

namespace {

// The lines of `stream` framed in one read: the reference the split reads must agree with.
std::vector<std::string> framed_whole(std::string_view stream) {
  corvantel::hosts::LineFramer framer;
  auto lines = framer.feed(stream);
  if (auto last = framer.finish()) lines.push_back(std::move(*last));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  if (size == 0) return 0;
  const std::size_t step = 1 + data[0] % 16;
  const auto stream = fuzz::as_text(data + 1, size - 1);

  hosts::LineFramer framer;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < stream.size(); at += step) {
    for (auto& line : framer.feed(stream.substr(at, step))) lines.push_back(std::move(line));
  }
  if (auto last = framer.finish()) lines.push_back(std::move(*last));
  fuzz::require(lines == framed_whole(stream), "split reads frame the same lines as one read");

  for (const auto& line : lines) {
    fuzz::require(line.find('\n') == std::string::npos, "a framed line holds no line feed");
    hosts::classify_output_line(line);
  }
  return 0;
}
