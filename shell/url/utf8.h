#pragma once
// UTF-8 checks for the parser (internal). Callers hand us bytes; the URL
// Standard works on scalar values, so ill-formed sequences are replaced by
// U+FFFD the way the Encoding Standard's UTF-8 decoder does (one U+FFFD per
// maximal ill-formed subpart), which is what a browser does to the same bytes.

#include <string>
#include <string_view>

namespace shell::url::detail {

inline bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Calls emit(begin, length) for each well-formed sequence (as bytes of s) and
// emit(nullptr, 0) for each ill-formed subpart. Returns true when s is
// well-formed.
template <class Emit>
bool decode_utf8(std::string_view s, Emit&& emit) {
  bool well_formed = true;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      emit(s.data() + i, std::size_t{1});
      ++i;
      continue;
    }
    std::size_t needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      needed = 2;
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      needed = 3;
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
    } else {
      well_formed = false;
      emit(nullptr, std::size_t{0});
      ++i;
      continue;
    }
    std::size_t seen = 0;
    std::size_t j = i + 1;
    while (seen < needed && j < n) {
      const auto t = static_cast<unsigned char>(s[j]);
      if (t < lower || t > upper) break;
      lower = 0x80;
      upper = 0xBF;
      ++seen;
      ++j;
    }
    if (seen == needed) {
      emit(s.data() + i, needed + 1);
    } else {
      // The bytes consumed so far form one maximal subpart; the byte that
      // broke the sequence is looked at again as a new start.
      well_formed = false;
      emit(nullptr, std::size_t{0});
    }
    i = j;
  }
  return well_formed;
}

inline bool is_well_formed_utf8(std::string_view s) {
  if (is_ascii(s)) return true;
  return decode_utf8(s, [](const char*, std::size_t) {});
}

// Appends s to out with ill-formed subparts replaced by U+FFFD; when
// drop_tab_newline, U+0009, U+000A and U+000D are left out.
inline void append_repaired_utf8(std::string& out, std::string_view s, bool drop_tab_newline) {
  decode_utf8(s, [&out, drop_tab_newline](const char* p, std::size_t len) {
    if (p == nullptr) {
      out += "\xEF\xBF\xBD";
    } else if (!(drop_tab_newline && len == 1 && (*p == '\t' || *p == '\n' || *p == '\r'))) {
      out.append(p, len);
    }
  });
}

}  // namespace shell::url::detail
