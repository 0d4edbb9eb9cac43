#include "hosts/line_protocol.hpp"

#include <gtest/gtest.h>

#include "base/unicode_text.hpp"

namespace corvantel::hosts {
namespace {

// Feeds `chunks` one read at a time and collects every line, the last unterminated one included.
std::vector<std::string> frame(const std::vector<std::string>& chunks, std::size_t max_line_bytes = kMaxLineBytes) {
  LineFramer framer(max_line_bytes);
  std::vector<std::string> lines;
  for (const auto& chunk : chunks) {
    for (auto& line : framer.feed(chunk)) lines.push_back(std::move(line));
  }
  if (auto last = framer.finish()) lines.push_back(*last);
  return lines;
}

TEST(LineFramer, CutsLinesAcrossReadsAndDropsOneCarriageReturn) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"plain lines", {"a\nb\n"}, {"a", "b"}},
      {"crlf", {"a\r\nb\r\n"}, {"a", "b"}},
      {"cr and lf in different reads", {"App: x\r", "\nnext\n"}, {"App: x", "next"}},
      {"only one cr is dropped", {"a\r\r\n"}, {"a\r"}},
      {"cr inside a line stays", {"a\rb\n"}, {"a\rb"}},
      {"unterminated last line", {"a\nlast"}, {"a", "last"}},
      {"line split over many reads", {"Ver", "sion: ", "1.2", "\n"}, {"Version: 1.2"}},
      {"empty lines are lines", {"\n\r\n"}, {"", ""}},
      {"no bytes, no lines", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(frame(c.chunks), c.lines) << c.name;
}

TEST(LineFramer, KeepsTheStartOfALongLineAndDropsTheRestUpToItsNewline) {
  const std::string e_acute = "\u00e9";
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  };
  // With a limit of eight bytes.
  const std::vector<Case> cases = {
      {"exactly the limit", {"abcdefgh\nnext\n"}, {"abcdefgh", "next"}},
      {"one byte over", {"abcdefghi\nnext\n"}, {"abcdefgh", "next"}},
      {"over, across reads", {"abcde", "fghij", "klmno", "\nnext\n"}, {"abcdefgh", "next"}},
      {"the limit filled by one read, the rest in the next", {"abcdefgh", "ijk\nnext"}, {"abcdefgh", "next"}},
      {"a character the limit would split goes whole", {"abcdefg" + e_acute + "xyz\n"}, {"abcdefg"}},
      {"the same when the split falls between reads", {"abcdefg" + e_acute.substr(0, 1), e_acute.substr(1) + "\n"},
       {"abcdefg"}},
      {"a cut line keeps no carriage return of its own", {"abcdefgh\r\n"}, {"abcdefgh"}},
      {"an unterminated long last line", {"abcdefghijkl"}, {"abcdefgh"}},
  };
  for (const auto& c : cases) {
    const auto lines = frame(c.chunks, 8);
    EXPECT_EQ(lines, c.lines) << c.name;
    for (const auto& line : lines) EXPECT_TRUE(is_valid_utf8(line)) << c.name;
  }

  // The real limit, with the reader's own reads: a line of 3 MiB keeps its first 1 MiB.
  const std::string huge(3 * kMaxLineBytes, 'x');
  std::vector<std::string> chunks;
  for (std::size_t at = 0; at < huge.size(); at += kOutputReadBytes) chunks.push_back(huge.substr(at, kOutputReadBytes));
  chunks.push_back("\nApp: http://127.0.0.1:4123/\n");
  auto lines = frame(chunks);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), kMaxLineBytes);
  EXPECT_EQ(lines[1], "App: http://127.0.0.1:4123/");
}

std::string describe(const OutputLine& line) {
  struct Visitor {
    std::string operator()(const output::Draining&) const { return "draining"; }
    std::string operator()(const output::Running& r) const { return "running " + std::to_string(r.count); }
    std::string operator()(const output::Notice& n) const { return "notice [" + n.json + "]"; }
    std::string operator()(const output::Version& v) const { return "version [" + v.version + "]"; }
    std::string operator()(const output::App& a) const { return "app [" + a.address + "]"; }
    std::string operator()(const output::FreeText&) const { return "free"; }
  };
  return std::visit(Visitor{}, line);
}

TEST(OutputLineClassifier, TestsThePrefixesInTheirFixedOrder) {
  struct Case {
    const char* line;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"Draining:", "draining"},
      {"Draining: 3 left", "draining"},
      {"Draining", "free"},
      {"Running: 3", "running 3"},
      {"Running:  +7  ", "running 7"},
      {"Running: -2", "running -2"},
      {"Running: 9223372036854775807", "running 9223372036854775807"},
      {"Running: 9223372036854775808", "free"},
      {"Running:3", "free"},
      {"Running: ", "free"},
      {"Running: +", "free"},
      {"Running: -", "free"},
      {"Running: +-2", "free"},
      {"Running: three", "free"},
      {"Running: 3 requests", "free"},
      {"Notice: {\"a\": 1} ", "notice [{\"a\": 1} ]"},
      {"Notice:{}", "free"},
      {"Version: 0.9.209 ", "version [0.9.209]"},
      {"Version: ", "version []"},
      {"Version:", "free"},
      {"App: http://127.0.0.1:8123/ ", "app [http://127.0.0.1:8123/]"},
      {"App:\u3000http://127.0.0.1:8123/\u3000", "free"},
      {"App: \u3000http://127.0.0.1:8123/\u3000", "app [http://127.0.0.1:8123/]"},
      {"App: not a url", "app [not a url]"},
      {"App:http://127.0.0.1:8123/", "free"},
      {" App: http://127.0.0.1:8123/", "free"},
      {"app: http://127.0.0.1:8123/", "free"},
      {"Listening on 8123", "free"},
      {"", "free"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(classify_output_line(c.line)), c.expected) << "line: " << c.line;
}

TEST(UnicodeText, ValidityAndWhiteSpace) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"ascii", "App: x", true},
      {"korean", "\xEC\x8B\x9C\xEC\x9E\x91", true},
      {"lone continuation", "a\x80", false},
      {"truncated sequence", "\xE2\x80", false},
      {"overlong slash", "\xC0\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"invalid byte ff", "\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.name;

  EXPECT_EQ(trim_white_space("\t\u00A0 x y\u3000\n"), "x y");
  EXPECT_EQ(trim_trailing_white_space("Stopped. \u2003"), "Stopped.");
  EXPECT_TRUE(is_blank(" \t\u3000"));
  EXPECT_FALSE(is_blank(" . "));
  EXPECT_EQ(lossy_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace corvantel::hosts
