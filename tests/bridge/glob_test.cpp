/*
 * Pins down the pattern language of glob_match with two tables of pattern, text and expected
 * result. The first covers wildcards, sets, escapes and malformed patterns on text without
 * slashes; the second covers how slashes limit a wildcard. Each row is one independent call, so a
 * new rule needs only a new row.
 */
#include "shell/bridge/glob.h"

#include <string_view>

#include <gtest/gtest.h>

namespace {

struct GlobCase {
  std::string_view pattern;
  std::string_view text;
  bool matches;
};

TEST(GlobMatch, MatchesTheWholeText) {
  // Malformed or odd patterns fall back to literal characters: an unclosed "[abc" matches just
  // that text, a final backslash matches itself, "]" directly after "[" or "[!" is a member of the
  // set, and so is a "-" before the closing bracket. The long rows of a's make a matcher that
  // tries every split of the stars do a great deal of work before it can answer.
  const GlobCase cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "mai", false},
      {"main", "Main", false},
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"*", "any label at all", true},
      {"main-*", "main-1", true},
      {"main-*", "main-", true},
      {"main-*", "main", false},
      {"*-panel", "left-panel", true},
      {"*-panel", "left-panel-2", false},
      {"**", "x", true},
      {"?", "a", true},
      {"?", "", false},
      {"??", "a", false},
      {"a?c", "abc", true},
      {"[abc]x", "bx", true},
      {"[abc]x", "dx", false},
      {"[!abc]x", "bx", false},
      {"[!abc]x", "dx", true},
      {"[^abc]x", "dx", true},
      {"[a-c]", "b", true},
      {"[a-c]", "d", false},
      {"[a-]", "-", true},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"\\?", "?", true},
      {"[abc", "[abc", true},
      {"[abc", "a", false},
      {"x\\", "x\\", true},
      {"*a*b*c", "xaybzc", true},
      {"*a*b*c", "xaybzcd", false},
      {"a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", true},
  };
  for (const GlobCase& c : cases) {
    EXPECT_EQ(shell::bridge::glob_match(c.pattern, c.text), c.matches)
        << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
  }
}

// '/' is matched only by itself and by '**', so that a host pattern cannot
// reach into a foreign page's path, query or fragment.
TEST(GlobMatch, OnlyDoubleStarCrossesSlashes) {
  const GlobCase cases[] = {
      {"*", "a/b", false},
      {"**", "a/b", true},
      {"a?b", "a/b", false},
      {"a[!x]b", "a/b", false},
      {"a/b", "a/b", true},
      {"*/*", "a/b", true},
      {"*/*", "a/b/c", false},
      {"*/**", "a/b/c", true},
      {"https://velmor.io/*", "https://velmor.io/", true},
      {"https://velmor.io/*", "https://velmor.io/docs?q=1#top", true},
      {"https://velmor.io/*", "https://velmor.io/a/b", false},
      {"https://velmor.io/**", "https://velmor.io/a/b?c=d/e#f", true},
      {"https://velmor.io/**", "https://velmor.io.evil.example/", false},
      {"https://velmor.io/**", "http://velmor.io/", false},
      {"https://*.velmor.io/**", "https://www.velmor.io/x/y", true},
      {"https://*.velmor.io/**", "https://www.velmor.io.evil.example/", false},
      {"https://*.velmor.io/**", "https://evil.example/?https://a.velmor.io/", false},
      {"https://*.velmor.io/**", "https://evil.example/#.velmor.io/", false},
      {"https://**.velmor.io/**", "https://evil.example/#.velmor.io/", true},
  };
  // Expectations do not stop the loop, so one run reports every failing row with its pattern and
  // text.
  for (const GlobCase& c : cases) {
    EXPECT_EQ(shell::bridge::glob_match(c.pattern, c.text), c.matches)
        << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
  }
}

}  // namespace
