/*
 * Matches a whole text against a glob by running the pattern as a small state machine.
 * parse_pattern turns the pattern into elements, with parse_set reading the bracketed ones, and
 * glob_match then walks the text once, keeping the set of positions between elements that the text
 * read so far can reach. takes decides the elements that use up exactly one character. Stars are
 * handled in glob_match and by close_over_stars, which has to run on every new state set before
 * the next character is read.
 */
#include "shell/bridge/glob.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace shell::bridge {
namespace {

struct Element {
  enum class Kind { kLiteral, kAnyChar, kSet, kStar, kDoubleStar };
  Kind kind = Kind::kLiteral;
  char literal = 0;
  bool negated = false;
  std::string ranges;  // pairs of bytes: low, high
};

unsigned char byte_of(char c) { return static_cast<unsigned char>(c); }

// Reads "[...]" at pattern[pos]; false when there is no closing bracket.
bool parse_set(std::string_view pattern, std::size_t& pos, Element& element) {
  std::size_t i = pos + 1;
  element.kind = Element::Kind::kSet;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    element.negated = true;
    ++i;
  }
  const std::size_t members_start = i;
  // A ']' in first place is a member, so "[]a]" holds ']' and 'a', while "[]" has no closing
  // bracket.
  while (i < pattern.size() && (pattern[i] != ']' || i == members_start)) {
    char low = pattern[i];
    if (low == '\\' && i + 1 < pattern.size()) {
      low = pattern[++i];
    }
    char high = low;
    // A '-' makes a range only with a member after it: "[a-z]" stores the pair a, z, but "[a-]"
    // stores a, a and then -, -.
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      i += 2;
      high = pattern[i];
      if (high == '\\' && i + 1 < pattern.size()) {
        high = pattern[++i];
      }
    }
    element.ranges.push_back(low);
    element.ranges.push_back(high);
    ++i;
  }
  if (i >= pattern.size()) {
    return false;
  }
  // pos moves only on success, so after a failure the caller still stands on the '['.
  pos = i + 1;
  return true;
}

std::vector<Element> parse_pattern(std::string_view pattern) {
  std::vector<Element> elements;
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    Element element;
    const char c = pattern[pos];
    if (c == '*') {
      std::size_t run = pos;
      while (run < pattern.size() && pattern[run] == '*') {
        ++run;
      }
      element.kind = run - pos >= 2 ? Element::Kind::kDoubleStar : Element::Kind::kStar;
      pos = run;
    } else if (c == '?') {
      element.kind = Element::Kind::kAnyChar;
      ++pos;
    } else if (c == '[' && parse_set(pattern, pos, element)) {
      // pos is past the set.
    } else {
      // A failed parse_set leaves its kind and ranges behind; they must be cleared before '[' is
      // stored as a literal.
      element = Element{};
      if (c == '\\' && pos + 1 < pattern.size()) {
        ++pos;
      }
      element.literal = pattern[pos];
      ++pos;
    }
    elements.push_back(std::move(element));
  }
  return elements;
}

// Whether a single-character element takes c.
bool takes(const Element& element, char c) {
  switch (element.kind) {
    case Element::Kind::kLiteral:
      return element.literal == c;
    case Element::Kind::kAnyChar:
      return c != '/';
    case Element::Kind::kSet: {
      if (c == '/') {
        return false;
      }
      bool member = false;
      for (std::size_t i = 0; i + 1 < element.ranges.size(); i += 2) {
        // Compared as unsigned bytes, so that bytes above 0x7f sort after ASCII even where char is
        // signed. A reversed range such as "[z-a]" has no members.
        if (byte_of(element.ranges[i]) <= byte_of(c) && byte_of(c) <= byte_of(element.ranges[i + 1])) {
          member = true;
        }
      }
      return member != element.negated;
    }
    case Element::Kind::kStar:
    case Element::Kind::kDoubleStar:
      return false;
  }
  return false;
}

bool is_star(const Element& element) {
  return element.kind == Element::Kind::kStar || element.kind == Element::Kind::kDoubleStar;
}

// Stars match the empty run: a state before a star is also a state after it.
void close_over_stars(const std::vector<Element>& elements, std::string& states) {
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (states[i] != 0 && is_star(elements[i])) {
      // In range even for a trailing star, since states has one slot more than elements.
      states[i + 1] = 1;
    }
  }
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
  const std::vector<Element> elements = parse_pattern(pattern);
  // states[i]: the text read so far can end just before element i. Runs in
  // O(pattern × text) time whatever the pattern, with no backtracking.
  std::string states(elements.size() + 1, '\0');
  std::string next(elements.size() + 1, '\0');
  states.front() = 1;
  close_over_stars(elements, states);
  for (const char c : text) {
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (states[i] == 0) {
        continue;
      }
      const Element& element = elements[i];
      if (element.kind == Element::Kind::kDoubleStar ||
          (element.kind == Element::Kind::kStar && c != '/')) {
        // The star stays active at i, and the closure below also opens i + 1. For "a*" on "ab",
        // 'a' gives states 1 and 2, 'b' keeps both, and state 2 is the end.
        next[i] = 1;
        any = true;
      } else if (takes(element, c)) {
        next[i + 1] = 1;
        any = true;
      }
    }
    if (!any) {
      return false;
    }
    close_over_stars(elements, next);
    states.swap(next);
  }
  // Only the state after the last element counts, so an empty pattern matches only an empty text.
  return states[elements.size()] != 0;
}

}  // namespace shell::bridge
