// What a window's title bar says, as its table.

#include "shell/policy/window_title.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell::policy {
namespace {

struct TitleCase {
  const char* why;
  bool opened_by_page;
  // Ignored when opened_by_page is false: "Inbox (3)" leaves the main window's title at "Velmor".
  std::string page_title;
  std::string expected;
};

TEST(WindowTitleTable, NamesThePageOnlyInWindowsAPageOpened) {
  // Has to be longer than kMaxPageTitleBytes for the cut to show. The limit covers the page's part
  // alone; the dash and product name come on top.
  const std::string long_title(200, 'x');
  // "a" and 70 × "é" (two bytes each): 120 bytes end inside the 60th "é".
  std::string accented = "a";
  // The leading "a" puts each two-byte character at an odd offset. 1 + 59 × 2 = 119 bytes fit
  // whole, and the 60th would need bytes 120 and 121, so a limit of 120 keeps 59.
  for (int i = 0; i < 70; ++i) accented += "\u00e9";
  const std::vector<TitleCase> cases = {
      {"the main window keeps its own", false, "Inbox (3)", "Velmor"},
      {"the main window without a page title", false, "", "Velmor"},
      {"a window a page opened", true, "Invoice 42", "Invoice 42 \u2014 Velmor"},
      {"no page title", true, "", "Velmor"},
      {"only white space", true, " \t\n ", "Velmor"},
      {"control characters and runs of spaces", true, "  Line\none\r\n\x01two   three ",
       "Line one two three \u2014 Velmor"},
      {"a long title is cut", true, long_title, std::string(kMaxPageTitleBytes, 'x') + " \u2014 Velmor"},
      {"a cut never splits a character", true, accented,
       "a" + [] { std::string s; for (int i = 0; i < 59; ++i) s += "\u00e9"; return s; }() + " \u2014 Velmor"},
  };
  for (const TitleCase& c : cases) {
    EXPECT_EQ(window_title({c.opened_by_page, "Velmor", c.page_title, "Velmor"}), c.expected) << c.why;
  }
}

}  // namespace
}  // namespace shell::policy
