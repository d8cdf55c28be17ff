/*
 * Parses version text strictly and writes it back. The parser cuts the optional parts off the end
 * first, build metadata before pre-release, then reads three numbers from what is left. Any broken
 * rule gives the same error, which quotes the whole input.
 */
#include "shell/app/semver.h"

#include <algorithm>
#include <charconv>

namespace shell {
namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_numeric(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric part: digits only, no leading zero unless it is "0".
bool parse_number(std::string_view s, std::uint64_t& out) {
  if (!is_numeric(s) || (s.size() > 1 && s[0] == '0')) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // A number above 18446744073709551615 does not fit and is refused here, not wrapped.
  return ec == std::errc{} && end == s.data() + s.size();
}

// Dot-separated identifiers; numeric pre-release identifiers take no leading zero.
bool valid_identifiers(std::string_view s, bool numeric_no_leading_zero) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // An empty identifier comes from a leading, trailing or doubled dot, as in "a..b".
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) return false;
    if (numeric_no_leading_zero && is_numeric(id) && id.size() > 1 && id[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  const auto invalid = [&] { return Error{"invalid version \"" + std::string(text) + "\""}; };
  SemVer v;
  std::string_view core = text;
  // Build metadata may itself contain '-', so it goes first: "1.0.0+a-b" has metadata "a-b" and no
  // pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build_metadata = std::string(core.substr(plus + 1));
    if (!valid_identifiers(v.build_metadata, false)) return invalid();
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    if (!valid_identifiers(v.pre_release, true)) return invalid();
    core = core.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = core.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return invalid();
    if (!parse_number(core.substr(0, dot), *parts[i])) return invalid();
    core = i < 2 ? core.substr(dot + 1) : std::string_view{};
  }
  return v;
}

// Gives back exactly the text parse accepted, since leading zeros in the numbers are refused.
std::string SemVer::to_string() const {
  std::string s = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  if (!pre_release.empty()) s += '-' + pre_release;
  if (!build_metadata.empty()) s += '+' + build_metadata;
  return s;
}

}  // namespace shell
