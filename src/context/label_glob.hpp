#pragma once
// Glob patterns for window and webview labels. A pattern is compiled once, when its grant is made,
// and matched against the whole label, case-sensitively: `*` matches any run of characters
// (empty included) and every other character matches itself.

#include <string>
#include <string_view>
#include <vector>

namespace corvantel::context {

class LabelGlob {
 public:
  explicit LabelGlob(std::string pattern);

  const std::string& text() const { return text_; }
  bool matches(std::string_view label) const;

 private:
  std::string text_;
  // The literal runs between stars; a pattern without a star has exactly one.
  std::vector<std::string> pieces_;
};

}  // namespace corvantel::context
