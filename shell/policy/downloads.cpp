#include "shell/policy/downloads.h"

#include <array>
#include <cctype>

namespace shell::policy {
namespace {

// One decoded UTF-8 sequence: its code point and length; length 0 for bytes
// that are not well-formed UTF-8 (stray continuation bytes, truncated or
// overlong sequences, surrogates, beyond U+10FFFF).
struct Decoded {
  char32_t code_point = 0;
  std::size_t length = 0;
};

Decoded decode_utf8(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
  const unsigned b0 = byte(0);
  if (b0 < 0x80) return {b0, 1};
  std::size_t length = 0;
  char32_t code_point = 0;
  char32_t minimum = 0;
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    length = 2, code_point = b0 & 0x1f, minimum = 0x80;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    length = 3, code_point = b0 & 0x0f, minimum = 0x800;
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    length = 4, code_point = b0 & 0x07, minimum = 0x10000;
  } else {
    return {};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xc0) != 0x80) return {};
    code_point = (code_point << 6) | (byte(k) & 0x3f);
  }
  if (code_point < minimum || code_point > 0x10ffff || (code_point >= 0xd800 && code_point <= 0xdfff)) return {};
  return {code_point, length};
}

// Characters that do not show, or change how the rest shows, and so could
// disguise a name ("invoice\u202Etxt.exe" reads as "invoiceexe.txt"):
// controls (C0, DEL, C1), line and paragraph separators, and the default-
// ignorable and format characters of Unicode (invisible fillers, joiners,
// direction marks and overrides, variation selectors, tags).
bool is_disguising(char32_t c) {
  constexpr struct {
    char32_t first, last;
  } kRanges[] = {
      {0x0000, 0x001f},   {0x007f, 0x009f},   {0x00ad, 0x00ad},   {0x034f, 0x034f},   {0x061c, 0x061c},
      {0x115f, 0x1160},   {0x17b4, 0x17b5},   {0x180b, 0x180f},   {0x200b, 0x200f},   {0x2028, 0x202e},
      {0x2060, 0x206f},   {0x3164, 0x3164},   {0xfe00, 0xfe0f},   {0xfeff, 0xfeff},   {0xffa0, 0xffa0},
      {0xfff0, 0xfffb},   {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0xe0000, 0xe0fff},
  };
  for (const auto& range : kRanges) {
    if (c >= range.first && c <= range.last) return true;
  }
  return false;
}

bool is_windows_reserved(char c) {
  return c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*';
}

// "CON", "nul.txt", "Com1.log", "conin$ .txt", "LPT\u00B9": names Windows
// opens as devices. Windows looks at the part before the first dot, with
// trailing spaces dropped, in any case.
bool is_device_name(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (stem == device) return true;
  }
  if (!stem.starts_with("COM") && !stem.starts_with("LPT")) return false;
  const std::string_view number = std::string_view(stem).substr(3);
  if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
  // The superscript digits one, two and three count as digits there too.
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
  return text.substr(0, end);
}

// Windows drops trailing dots and spaces, so "a.txt." would be saved as
// another name than the one checked.
void trim_end(std::string& name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
}

// The last path component of `raw` as well-formed UTF-8 (a byte that is not
// becomes '_'), without disguising characters, Windows' reserved characters
// replaced, and no leading or trailing dots and spaces.
std::string clean(std::string_view raw) {
  // Only the last component: both separators, whatever the system.
  const std::size_t slash = raw.find_last_of("/\\");
  if (slash != std::string_view::npos) raw.remove_prefix(slash + 1);
  std::string name;
  for (std::size_t i = 0; i < raw.size();) {
    const Decoded decoded = decode_utf8(raw, i);
    if (decoded.length == 0) {
      name += '_';
      ++i;
      continue;
    }
    if (!is_disguising(decoded.code_point)) {
      if (decoded.length == 1 && is_windows_reserved(raw[i])) {
        name += '_';
      } else {
        name.append(raw.substr(i, decoded.length));
      }
    }
    i += decoded.length;
  }
  const std::size_t first = name.find_first_not_of(". ");
  name.erase(0, first == std::string::npos ? name.size() : first);
  trim_end(name);
  return name;
}

// At most kMaxFileNameBytes, keeping a short extension and whole characters;
// trimmed again after the cut, which can end the name in a dot or a space.
std::string shorten(const std::string& name) {
  if (name.size() <= kMaxFileNameBytes) return name;
  const std::size_t dot = name.rfind('.');
  const bool short_extension = dot != std::string::npos && name.size() - dot <= 16;
  const std::string_view extension = short_extension ? std::string_view(name).substr(dot) : std::string_view();
  const std::string_view stem = std::string_view(name).substr(0, short_extension ? dot : name.size());
  std::string shortened = std::string(utf8_prefix(stem, kMaxFileNameBytes - extension.size())) + std::string(extension);
  trim_end(shortened);
  return shortened;
}

}  // namespace

std::string safe_file_name(std::string_view suggested_name, std::string_view url) {
  std::string name = clean(suggested_name);
  if (name.empty()) {
    std::string_view path = url.substr(0, url.find_first_of("?#"));
    name = clean(path.substr(path.find("://") == std::string_view::npos ? 0 : path.find("://") + 3));
    // A bare host ("example.com") names no file.
    if (path.find("://") != std::string_view::npos &&
        path.find('/', path.find("://") + 3) == std::string_view::npos) {
      name.clear();
    }
  }
  if (name.empty()) name = "download";
  // Checked after the cut, which can turn "AUX   …x.txt" into "AUX   .txt".
  name = shorten(name);
  if (is_device_name(name)) name = shorten("_" + name);
  return name;
}

std::string numbered_file_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const std::size_t dot = name.rfind('.');
  const std::size_t split = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
  return std::string(name.substr(0, split)) + " (" + std::to_string(n) + ")" + std::string(name.substr(split));
}

DownloadDecision decide_download(const DownloadRequest& request) {
  if (request.requester != Requester::kHome) return {DownloadOutcome::kCancel, {}, std::nullopt};
  return {DownloadOutcome::kSave, safe_file_name(request.suggested_name, request.url), std::nullopt};
}

DownloadWindowOutcome decide_download_window(const DownloadWindowRequest& request) {
  if (request.opened_by_page && !request.shows_document && request.opener_open) {
    return DownloadWindowOutcome::kOpenerBarAndCloseWindow;
  }
  return DownloadWindowOutcome::kOwnBar;
}

}  // namespace shell::policy
