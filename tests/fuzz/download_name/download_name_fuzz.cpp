// Feeds arbitrary bytes to safe_file_name as a suggested name, a URL or
// both (the first byte picks). Whatever comes in, the name must be one
// harmless file name: no separator, no control character, no character
// Windows refuses, no leading or trailing dot or space, not a Windows device
// name, at most 255 bytes of well-formed UTF-8, and a fixed point (cleaning
// it again changes nothing). The checks are written here on their own, not
// with the policy's helpers, so that a fault there cannot hide itself.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "shell/policy/downloads.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view name) {
  std::fprintf(stderr, "safe_file_name: %s: \"%.*s\" (%zu bytes)\n", what, static_cast<int>(name.size()),
               name.data(), name.size());
  std::abort();
}

// Well-formed UTF-8 as Unicode's table of well-formed byte sequences gives it.
bool well_formed_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  const auto in = [](unsigned char b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
  while (p < end) {
    const unsigned char b = *p;
    const std::size_t left = static_cast<std::size_t>(end - p);
    if (b <= 0x7f) {
      p += 1;
    } else if (in(b, 0xc2, 0xdf) && left >= 2 && in(p[1], 0x80, 0xbf)) {
      p += 2;
    } else if (left >= 3 && in(p[2], 0x80, 0xbf) &&
               ((b == 0xe0 && in(p[1], 0xa0, 0xbf)) || (in(b, 0xe1, 0xec) && in(p[1], 0x80, 0xbf)) ||
                (b == 0xed && in(p[1], 0x80, 0x9f)) || (in(b, 0xee, 0xef) && in(p[1], 0x80, 0xbf)))) {
      p += 3;
    } else if (left >= 4 && in(p[2], 0x80, 0xbf) && in(p[3], 0x80, 0xbf) &&
               ((b == 0xf0 && in(p[1], 0x90, 0xbf)) || (in(b, 0xf1, 0xf3) && in(p[1], 0x80, 0xbf)) ||
                (b == 0xf4 && in(p[1], 0x80, 0x8f)))) {
      p += 4;
    } else {
      return false;
    }
  }
  return true;
}

// Windows' reserved device names, as it matches them: the text before the
// first dot, trailing spaces ignored, ASCII letters in any case.
bool windows_device(std::string_view name) {
  static const std::set<std::string, std::less<>> devices = [] {
    std::set<std::string, std::less<>> all{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* port : {"COM", "LPT"}) {
      for (const char* digit : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"}) {
        all.insert(std::string(port) + digit);
      }
    }
    return all;
  }();
  std::string base;
  for (const char c : name) {
    if (c == '.') break;
    base += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  while (!base.empty() && base.back() == ' ') base.pop_back();
  return devices.contains(base);
}

void check(std::string_view name) {
  if (name.empty()) fail("empty", name);
  if (name.size() > 255) fail("over 255 bytes", name);
  if (name.size() > shell::policy::kMaxFileNameBytes) fail("over the promised length", name);
  if (!well_formed_utf8(name)) fail("not UTF-8", name);
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b < 0x20 || b == 0x7f) fail("a C0 control or DEL", name);
    if (b == 0xc2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9f) {
      fail("a C1 control", name);
    }
    if (std::string_view("/\\<>:\"|?*").find(name[i]) != std::string_view::npos) {
      fail("a separator or a character Windows refuses", name);
    }
  }
  // U+2028, U+2029 (line and paragraph separators) and U+202E (right-to-left override).
  for (std::string_view hidden : {"\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAE", "\xEF\xBB\xBF"}) {
    if (name.find(hidden) != std::string_view::npos) fail("an invisible or direction character", name);
  }
  if (name.front() == '.' || name.front() == ' ') fail("a leading dot or space", name);
  if (name.back() == '.' || name.back() == ' ') fail("a trailing dot or space", name);
  if (windows_device(name)) fail("a Windows device name", name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string_view suggested;
  std::string_view url;
  switch (data[0] % 3) {
    case 0:
      suggested = rest;
      break;
    case 1:
      url = rest;
      break;
    default:
      suggested = rest.substr(0, rest.size() / 2);
      url = rest.substr(rest.size() / 2);
      break;
  }
  const std::string name = shell::policy::safe_file_name(suggested, url);
  check(name);
  if (shell::policy::safe_file_name(name, url) != name) fail("cleaned again, it changes", name);
  return 0;
}
