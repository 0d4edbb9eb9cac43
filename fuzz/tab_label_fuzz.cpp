// The browser panel's tab labels, read back from the window shell's list of child webviews: any
// label is read without a crash, a written tab label reads back the tab number it was written
// with, and a label read as a tab of a window has that window's form and no other window's.
//
// Input: a scope, a line feed, then a label (or the text after a scope's prefix).

#include "browser/pages.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvantel;
  const auto in = fuzz::parts(fuzz::as_text(data, size), 2);
  const std::string prefix = browser::make_scope_prefix("main", in[0]);
  fuzz::require(browser::is_window_scope_prefix("main", prefix), "a scope's prefix has the window's form");
  for (const std::string& label : {std::string(in[1]), prefix + std::string(in[1])}) {
    if (auto tab = browser::parse_tab_label(prefix, label)) {
      const std::string written = browser::tab_label(prefix, *tab);
      fuzz::require(browser::parse_tab_label(prefix, written) == tab, "a written tab label reads its number");
      fuzz::require(browser::is_window_tab_label("main", written), "a tab label has the window's form");
    }
    if (browser::is_window_tab_label("main", label)) {
      fuzz::require(label.starts_with("browser-main-"), "a window's tab label names the window");
      fuzz::require(!browser::is_window_tab_label("main-2", label), "a label belongs to one window");
    }
  }
  return 0;
}
