#include "shell/policy/downloads.h"

#include <array>
#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdio>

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

void DownloadRate::add(std::uint64_t received, DownloadClock::time_point now) {
  if (!mark_time_ || received < mark_bytes_ || now < *mark_time_) {
    // The first sample, or one that does not follow the last: start over.
    mark_time_ = now;
    mark_bytes_ = received;
    return;
  }
  const auto elapsed = now - *mark_time_;
  if (elapsed < kMinInterval) return;
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double sample = static_cast<double>(received - mark_bytes_) / seconds;
  rate_ = rate_ ? *rate_ + kWeight * (sample - *rate_) : sample;
  mark_time_ = now;
  mark_bytes_ = received;
}

std::optional<double> DownloadRate::bytes_per_second() const {
  if (!rate_ || *rate_ <= 0) return std::nullopt;
  return rate_;
}

std::optional<std::chrono::seconds> DownloadRate::time_left(std::uint64_t received,
                                                            std::optional<std::uint64_t> total) const {
  const std::optional<double> rate = bytes_per_second();
  if (!rate || !total || received > *total) return std::nullopt;
  const double seconds = std::ceil(static_cast<double>(*total - received) / *rate);
  // Beyond a day the estimate says nothing useful.
  if (seconds > 86400) return std::nullopt;
  return std::chrono::seconds(static_cast<std::int64_t>(seconds));
}

namespace {

struct SizeUnit {
  double divisor;
  const char* name;
};

SizeUnit unit_for(std::uint64_t bytes) {
  if (bytes >= 1'000'000'000) return {1e9, "GB"};
  if (bytes >= 1'000'000) return {1e6, "MB"};
  if (bytes >= 1'000) return {1e3, "kB"};
  return {1, "bytes"};
}

// One decimal below 100 of a unit ("2.1", "0.4"), whole numbers above
// ("340"); bytes always whole.
std::string amount(std::uint64_t bytes, const SizeUnit& unit) {
  char text[32];
  const double value = static_cast<double>(bytes) / unit.divisor;
  if (unit.divisor == 1) {
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(bytes));
  } else {
    std::snprintf(text, sizeof text, value < 99.95 ? "%.1f" : "%.0f", value);
  }
  return text;
}

std::string time_left_text(std::chrono::seconds left) {
  const auto seconds = left.count();
  if (seconds < 60) return std::to_string(seconds) + " s left";
  if (seconds < 3600) return std::to_string((seconds + 59) / 60) + " min left";
  return std::to_string((seconds + 1800) / 3600) + " h left";
}

}  // namespace

std::string download_progress_text(const DownloadProgress& progress) {
  const SizeUnit unit = unit_for(progress.total ? std::max(*progress.total, progress.received) : progress.received);
  std::string text = amount(progress.received, unit);
  if (progress.total) text += " of " + amount(*progress.total, unit);
  text += std::string(" ") + unit.name;
  if (progress.left) text += " \u00B7 " + time_left_text(*progress.left);
  return text;
}

std::string download_failure_text(DownloadFailure failure) {
  switch (failure) {
    case DownloadFailure::kCancelled:
      return "Cancelled";
    case DownloadFailure::kNetworkLost:
      return "Failed \u2014 network lost";
    case DownloadFailure::kDiskFull:
      return "Failed \u2014 disk full";
    case DownloadFailure::kCannotWrite:
      return "Failed \u2014 cannot write the file";
    case DownloadFailure::kOther:
      break;
  }
  return "Failed";
}

bool row_folds(const DownloadRowFold& row) {
  if (!row.saved_at || row.pointer_on_bar) return false;
  return row.now >= *row.saved_at && row.now - *row.saved_at >= kFoldSavedAfter;
}

std::string folded_downloads_text(std::size_t count, std::string_view only_name) {
  if (count == 1 && !only_name.empty()) return std::string(only_name) + " saved";
  return std::to_string(count) + (count == 1 ? " file saved" : " files saved");
}

}  // namespace shell::policy
