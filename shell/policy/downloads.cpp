#include "shell/policy/downloads.h"

#include <array>
#include <cctype>

namespace shell::policy {
namespace {

// The length of the UTF-8 sequence starting at text[i] if it is a control or
// a direction/format character that could disguise a name (C0, DEL, C1,
// U+200B–U+200F, U+202A–U+202E, U+2060–U+206F, U+FEFF); 0 otherwise.
std::size_t disguising_sequence(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
  const unsigned b0 = byte(0);
  if (b0 < 0x20 || b0 == 0x7f) return 1;
  if (b0 == 0xc2 && byte(1) >= 0x80 && byte(1) <= 0x9f) return 2;
  if (b0 == 0xe2 && byte(1) == 0x80 && ((byte(2) >= 0x8b && byte(2) <= 0x8f) || (byte(2) >= 0xaa && byte(2) <= 0xae)))
    return 3;
  if (b0 == 0xe2 && byte(1) == 0x81 && byte(2) >= 0xa0 && byte(2) <= 0xaf) return 3;
  if (b0 == 0xef && byte(1) == 0xbb && byte(2) == 0xbf) return 3;
  return 0;
}

bool is_windows_reserved(char c) {
  return c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*';
}

// "CON", "nul.txt", "Com1.log": names Windows opens as devices.
bool is_device_name(std::string_view name) {
  const std::string_view stem = name.substr(0, name.find('.'));
  std::string upper;
  for (char c : stem) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  while (!upper.empty() && upper.back() == ' ') upper.pop_back();
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (upper == device) return true;
  }
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '0' &&
         upper[3] <= '9';
}

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
  return text.substr(0, end);
}

std::string clean(std::string_view raw) {
  // Only the last component: both separators, whatever the system.
  const std::size_t slash = raw.find_last_of("/\\");
  if (slash != std::string_view::npos) raw.remove_prefix(slash + 1);
  std::string name;
  for (std::size_t i = 0; i < raw.size();) {
    if (const std::size_t skip = disguising_sequence(raw, i); skip > 0) {
      i += skip;
      continue;
    }
    name += is_windows_reserved(raw[i]) ? '_' : raw[i];
    ++i;
  }
  const std::size_t first = name.find_first_not_of(". ");
  name.erase(0, first == std::string::npos ? name.size() : first);
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (!name.empty() && is_device_name(name)) name.insert(0, "_");
  return name;
}

std::string shorten(const std::string& name) {
  if (name.size() <= kMaxFileNameBytes) return name;
  const std::size_t dot = name.rfind('.');
  const bool short_extension = dot != std::string::npos && name.size() - dot <= 16;
  const std::string_view extension = short_extension ? std::string_view(name).substr(dot) : std::string_view();
  const std::string_view stem = std::string_view(name).substr(0, short_extension ? dot : name.size());
  return std::string(utf8_prefix(stem, kMaxFileNameBytes - extension.size())) + std::string(extension);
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
  return shorten(name);
}

std::string numbered_file_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const std::size_t dot = name.rfind('.');
  const std::size_t split = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
  return std::string(name.substr(0, split)) + " (" + std::to_string(n) + ")" + std::string(name.substr(split));
}

DownloadDecision decide_download(const DownloadRequest& request) {
  if (request.requester != Requester::kHome) return {DownloadOutcome::kCancel, {}};
  return {DownloadOutcome::kSave, safe_file_name(request.suggested_name, request.url)};
}

}  // namespace shell::policy
