// The shell's own page family: one template, every text escaped.

#include <gtest/gtest.h>

#include <string>

#include "shell/pages/internal_page.h"
#include "shell/pages/shell_pages.h"

namespace velmor {
namespace {

// Puts characters that are special in HTML into each text and looks for their entities in the
// output: angle brackets in the title and the action's label, an ampersand in the heading, both
// kinds of quote in the detail, an ampersand and quotes in the link's address. Left raw, they
// could end the element or attribute that holds them.
TEST(InternalPage, EveryTextIsEscapedAndTheActionIsOptional) {
  const std::string page = shell::pages::render_page({
      .title = "<T>",
      .heading = "a & b",
      .detail = "\"quoted\" 'x'",
      .action = shell::pages::PageAction{"Go <now>", "https://velmor.test/?a=1&b=\"2\""},
      .countdown = std::nullopt,
  });
  EXPECT_NE(page.find("<title>&lt;T&gt;</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("<h1>a &amp; b</h1>"), std::string::npos) << page;
  EXPECT_NE(page.find("&quot;quoted&quot; &#39;x&#39;"), std::string::npos) << page;
  EXPECT_NE(page.find("href=\"https://velmor.test/?a=1&amp;b=&quot;2&quot;\">Go &lt;now&gt;</a>"), std::string::npos)
      << page;
  // Light and dark, from the system's preference, in the one stylesheet.
  EXPECT_NE(page.find(shell::pages::page_stylesheet()), std::string::npos);
  EXPECT_NE(page.find("prefers-color-scheme:dark"), std::string::npos);

  const std::string plain = shell::pages::render_page(
      {.title = "t", .heading = "h", .detail = "d", .action = std::nullopt, .countdown = std::nullopt});
  // Without an action there must be no link at all, and without a countdown no script.
  EXPECT_EQ(plain.find("<a "), std::string::npos) << plain;
  EXPECT_EQ(plain.find("<script"), std::string::npos) << plain;
}

TEST(ShellPages, EachSaysWhatHappenedUnderTheProductsNameAndOffersTheWayBack) {
  struct Page {
    std::string html;
    // Searched for in the finished HTML, so it is written already escaped: the apostrophe in the
    // third page's heading stands as its entity.
    const char* heading;
  };
  // The order matters: the checks after the loop pick pages by position, and index 2 is the
  // unreachable page with its 27 seconds.
  const Page pages[] = {
      {shell::pages::sent_away_page("Velmor", "https://velmor.test/"), "Opened in your browser"},
      {shell::pages::certificate_error_page("Velmor", "https://velmor.test/"), "This site could not prove who it is"},
      {shell::pages::unreachable_page("Velmor", {"Can't reach the site", "The site refused the connection."}, 27,
                                      "https://velmor.test/"),
       "Can&#39;t reach the site"},
      {shell::pages::stopped_page("Velmor", "https://velmor.test/"), "The page stopped"},
  };
  for (const Page& page : pages) {
    EXPECT_NE(page.html.find("<title>Velmor</title>"), std::string::npos) << page.html;
    EXPECT_NE(page.html.find(std::string("<h1>") + page.heading + "</h1>"), std::string::npos) << page.html;
    EXPECT_NE(page.html.find("href=\"https://velmor.test/\""), std::string::npos) << page.html;
  }
  EXPECT_NE(pages[2].html.find("<p>The site refused the connection.</p>"), std::string::npos);
  // Only the page that retries by itself counts down, and only it runs a script.
  EXPECT_NE(pages[2].html.find(">Trying again in 27 s\u2026</p>"), std::string::npos) << pages[2].html;
  EXPECT_NE(pages[2].html.find("<script>"), std::string::npos);
  for (const std::size_t i : {0u, 1u, 3u}) EXPECT_EQ(pages[i].html.find("<script"), std::string::npos) << i;
}

TEST(InternalPage, ACountdownCarriesItsWordsEscapedAndSaysTheEndAtZero) {
  // Varies only the seconds, so the pages for 5 and for 0 differ in nothing else that is passed
  // in.
  const auto counting = [](unsigned seconds) {
    return shell::pages::render_page({.title = "t",
                                      .heading = "h",
                                      .detail = "d",
                                      .action = std::nullopt,
                                      .countdown = shell::pages::PageCountdown{seconds, "<in ", " s>", "now & then"}});
  };
  const std::string page = counting(5);
  EXPECT_NE(page.find("data-seconds=\"5\""), std::string::npos) << page;
  // The three phrases also travel as data attributes and need the same escaping there as in the
  // visible text.
  EXPECT_NE(page.find("data-before=\"&lt;in \" data-after=\" s&gt;\" data-done=\"now &amp; then\""),
            std::string::npos)
      << page;
  EXPECT_NE(page.find(">&lt;in 5 s&gt;</p>"), std::string::npos) << page;
  // Built from the constant, so the page and the code that uses kCountdownDoneEvent cannot drift
  // apart unnoticed.
  EXPECT_NE(page.find(std::string("data-event=\"") + std::string(shell::pages::kCountdownDoneEvent) + "\""),
            std::string::npos);
  // At zero the visible text is the closing phrase alone, without a number or the words around it.
  EXPECT_NE(counting(0).find(">now &amp; then</p>"), std::string::npos) << counting(0);
}

}  // namespace
}  // namespace velmor
