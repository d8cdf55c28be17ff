// The shell's own page family: one template, every text escaped.

#include <gtest/gtest.h>

#include <string>

#include "shell/pages/internal_page.h"
#include "shell/pages/shell_pages.h"

namespace velmor {
namespace {

TEST(InternalPage, EveryTextIsEscapedAndTheActionIsOptional) {
  const std::string page = shell::pages::render_page({
      .title = "<T>",
      .heading = "a & b",
      .detail = "\"quoted\" 'x'",
      .action = shell::pages::PageAction{"Go <now>", "https://velmor.test/?a=1&b=\"2\""},
  });
  EXPECT_NE(page.find("<title>&lt;T&gt;</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("<h1>a &amp; b</h1>"), std::string::npos) << page;
  EXPECT_NE(page.find("&quot;quoted&quot; &#39;x&#39;"), std::string::npos) << page;
  EXPECT_NE(page.find("href=\"https://velmor.test/?a=1&amp;b=&quot;2&quot;\">Go &lt;now&gt;</a>"), std::string::npos)
      << page;
  // Light and dark, from the system's preference, in the one stylesheet.
  EXPECT_NE(page.find(shell::pages::page_stylesheet()), std::string::npos);
  EXPECT_NE(page.find("prefers-color-scheme:dark"), std::string::npos);

  const std::string plain = shell::pages::render_page({.title = "t", .heading = "h", .detail = "d", .action = std::nullopt});
  EXPECT_EQ(plain.find("<a "), std::string::npos) << plain;
  EXPECT_EQ(plain.find("<script"), std::string::npos) << plain;
}

TEST(ShellPages, EachSaysWhatHappenedUnderTheProductsNameAndOffersTheWayBack) {
  struct Page {
    std::string html;
    const char* heading;
  };
  const Page pages[] = {
      {shell::pages::sent_away_page("Velmor", "https://velmor.test/"), "Opened in your browser"},
      {shell::pages::certificate_error_page("Velmor", "https://velmor.test/"), "This site could not prove who it is"},
      {shell::pages::unreachable_page("Velmor", "The site refused the connection.", "https://velmor.test/"),
       "Can&#39;t reach the site"},
      {shell::pages::stopped_page("Velmor", "https://velmor.test/"), "The page stopped"},
  };
  for (const Page& page : pages) {
    EXPECT_NE(page.html.find("<title>Velmor</title>"), std::string::npos) << page.html;
    EXPECT_NE(page.html.find(std::string("<h1>") + page.heading + "</h1>"), std::string::npos) << page.html;
    EXPECT_NE(page.html.find("href=\"https://velmor.test/\""), std::string::npos) << page.html;
  }
  EXPECT_NE(pages[2].html.find("The site refused the connection. Trying again by itself."), std::string::npos);
}

}  // namespace
}  // namespace velmor
