#include "context/csp.hpp"

#include <gtest/gtest.h>

namespace corvantel::context {
namespace {

TEST(CspScriptHash, IsTheQuotedBase64Sha256OfTheExactText) {
  // Known SHA-256 digests (FIPS 180-2 examples), in standard base64 with padding.
  EXPECT_EQ(csp_script_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(csp_script_hash("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  EXPECT_EQ(csp_script_hash("abc").size(), 53u);
  EXPECT_NE(csp_script_hash("abc"), csp_script_hash("abc\n")) << "white space is part of the hashed text";
}

TEST(InlineScripts, FindsTheExactTextOfEachInlineScriptOnly) {
  struct Case {
    const char* name;
    std::string html;
    std::vector<std::string_view> expected;
  };
  const Case cases[] = {
      {"one script, white space kept", "<p>x</p><script>\n  go();\n</script>", {"\n  go();\n"}},
      {"two scripts in page order", "<script>a()</script><div></div><script type=\"module\">b()</script>",
       {"a()", "b()"}},
      {"tags in any case", "<SCRIPT>a()</Script >", {"a()"}},
      {"external script skipped", "<script src=\"app.js\"></script><script>a()</script>", {"a()"}},
      {"unquoted and upper-case SRC skipped", "<script defer SRC=app.js></script>", {}},
      {"data-src is not src", "<script data-src=\"x\">a()</script>", {"a()"}},
      {"src inside another attribute's value", "<script title=\"src\">a()</script>", {"a()"}},
      {"\">\" inside a quoted attribute value", "<script data-x=\"a>b\" data-y='c>d'>a()</script>", {"a()"}},
      {"empty script", "<script></script>", {""}},
      {"commented-out script skipped", "<!-- <script>old()</script> --><script>a()</script>", {"a()"}},
      {"a longer tag name is no script", "<scripts>a()</scripts>", {}},
      {"unterminated script ignored", "<script>a()", {}},
      {"no scripts", "<style>p{}</style>", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(inline_scripts(c.html), c.expected) << c.name;
}

}  // namespace
}  // namespace corvantel::context
