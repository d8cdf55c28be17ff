#pragma once
// Glob patterns for window labels, web-view labels and page addresses.
//
//   *       any run of characters except '/'
//   **      any run of characters, '/' included
//   ?       one character other than '/'
//   [abc]   one character (not '/') of the set; ranges as in [a-z];
//           [!...] or [^...] negates; ']' first in the set is a member
//   \c      the character c itself
//
// The pattern must match the whole text. Only a literal '/' or '**' matches
// a '/', so that "https://*.velmor.io/**" cannot match a foreign page whose
// path or query happens to end in ".velmor.io/". Matching works on bytes:
// labels are ours and a serialized URL is ASCII. An unterminated '[' and a
// trailing '\' stand for themselves.

#include <string_view>

namespace shell::bridge {

bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace shell::bridge
