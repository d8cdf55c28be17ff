// toascii.json and IdnaTestV2.json: each input as the host of
// "https://<input>/x", as web-platform-tests does, so that the URL
// Standard's host rules (forbidden code points, IPv4) apply on top of UTS #46.

#include <gtest/gtest.h>

#include <array>

#include "conformance.h"
#include "shell/url/url.h"

namespace url_tests {
namespace {

using shell::url::Url;

// Debian 12's ICU 72 implements UTS #46 for Unicode 15.0; the data follows
// a later version, whose mapping table treats these code points differently.
constexpr std::string_view kSharpS =
    "U+1E9E capital sharp s maps to U+00DF since Unicode 15.1; ICU 72 maps it to \"ss\"";
constexpr std::string_view kNewlyMapped =
    "mapped to a lower-case letter in later tables; disallowed in ICU 72";
constexpr std::string_view kNewlyIgnored = "ignored in later tables; disallowed in ICU 72";
constexpr std::string_view kCjkCompatibility =
    "CJK compatibility ideograph mapped to its decomposition in later tables; disallowed in ICU 72";
constexpr std::string_view kUnassignedInIcu72 =
    "CJK Unified Ideographs Extension J, assigned after Unicode 15.0: unassigned in ICU 72";

constexpr std::array<UnicodeChange, 6> kToAsciiChanges{{
    {0x04C0, 0x04C0, kNewlyMapped},  // CYRILLIC LETTER PALOCHKA
    {0x180E, 0x180E, kNewlyIgnored},  // MONGOLIAN VOWEL SEPARATOR
    {0x1E9E, 0x1E9E, kSharpS},
    {0x206B, 0x206B, kNewlyIgnored},  // ACTIVATE SYMMETRIC SWAPPING
    {0x2183, 0x2183, kNewlyMapped},   // ROMAN NUMERAL REVERSED ONE HUNDRED
    {0x2F868, 0x2F868, kCjkCompatibility},
}};

constexpr std::array<UnicodeChange, 15> kIdnaTestV2Changes{{
    {0x04C0, 0x04C0, kNewlyMapped},
    {0x10A0, 0x10C5, kNewlyMapped},   // Georgian capital letters
    {0x115F, 0x1160, kNewlyIgnored},  // Hangul choseong and jungseong fillers
    {0x17B4, 0x17B5, kNewlyIgnored},  // Khmer inherent vowels
    {0x1D173, 0x1D17A, kNewlyIgnored},  // musical symbol formatting
    {0x1E9E, 0x1E9E, kSharpS},
    {0x2132, 0x2132, kNewlyMapped},  // TURNED CAPITAL F
    {0x2183, 0x2183, kNewlyMapped},
    {0xFFA0, 0xFFA0, kNewlyIgnored},  // HALFWIDTH HANGUL FILLER
    {0x2F868, 0x2F868, kCjkCompatibility},
    {0x2F874, 0x2F874, kCjkCompatibility},
    {0x2F91F, 0x2F91F, kCjkCompatibility},
    {0x2F95F, 0x2F95F, kCjkCompatibility},
    {0x2F9BF, 0x2F9BF, kCjkCompatibility},
    {0x323B0, 0x3347F, kUnassignedInIcu72},
}};

std::optional<std::string> check_host(const nlohmann::json& entry, const std::optional<Url>& url) {
  if (entry["output"].is_null()) {
    if (url) return "host is \"" + url->hostname() + "\", expected failure";
    return std::nullopt;
  }
  const std::string want = entry["output"].get<std::string>();
  if (!url) return "failed to parse, expected host \"" + want + "\"";
  if (url->host() != want || url->hostname() != want || url->pathname() != "/x" ||
      url->href() != "https://" + want + "/x") {
    return "href is \"" + url->href() + "\", expected host \"" + want + "\"";
  }
  return std::nullopt;
}

void run_host_file(const std::string& name, std::span<const UnicodeChange> changes, double bar) {
  const nlohmann::json data = load_data(name);
  ConformanceRun run(name, {}, changes);
  for (const nlohmann::json& entry : data) {
    if (!entry.is_object()) continue;
    const std::string input = entry["input"].get<std::string>();
    if (input.empty()) continue;  // "https:///x" would not test the host at all
    const IcuUse icu_use;
    const std::optional<Url> url = Url::parse("https://" + input + "/x");
    std::optional<std::string> mismatch;
    if (run.expects_failure_without_icu(icu_use)) {
      if (url) mismatch = "parsed as " + url->href() + " although UTS #46 was unavailable";
    } else {
      mismatch = check_host(entry, url);
    }
    run.record(input, mismatch, icu_use);
  }
  run.finish(bar);
}

TEST(ToAscii, EveryHostConvertsAsExpected) {
  run_host_file("toascii.json", kToAsciiChanges, 0.99);
}

TEST(IdnaTestV2, EveryHostConvertsAsExpected) {
  run_host_file("IdnaTestV2.json", kIdnaTestV2Changes, 0.99);
}

}  // namespace
}  // namespace url_tests
