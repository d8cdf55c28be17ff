#include "conformance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "shell/url/idna.h"

namespace url_tests {

namespace {

bool read_hex4(std::string_view s, std::size_t at, unsigned& value) {
  if (at + 4 > s.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = s[i];
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
  }
  return true;
}

// Rewrites "\uD8xx" escapes that are not half of a pair as "\uFFFD".
std::string replace_lone_surrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    unsigned unit = 0;
    if (text[i + 1] != 'u' || !read_hex4(text, i + 2, unit)) {
      out.append(text.substr(i, 2));  // any other escape, e.g. "\\"
      ++i;
      continue;
    }
    unsigned next = 0;
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    const bool paired = high && i + 12 <= text.size() && text.substr(i + 6, 2) == "\\u" &&
                        read_hex4(text, i + 8, next) && next >= 0xDC00 && next <= 0xDFFF;
    if (paired) {
      out.append(text.substr(i, 12));
      i += 11;
    } else if (high || low) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out.append(text.substr(i, 6));
      i += 5;
    }
  }
  return out;
}

}  // namespace

nlohmann::json load_data(const std::string& name) {
  const std::string path = "data/" + name;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    ADD_FAILURE() << "cannot open " << path << " (tests run in tests/url)";
    return nullptr;
  }
  std::ostringstream text;
  text << file.rdbuf();
  nlohmann::json data = nlohmann::json::parse(replace_lone_surrogates(text.str()), nullptr, false);
  if (data.is_discarded() || !data.is_array()) {
    ADD_FAILURE() << path << " is not a JSON array";
    return nullptr;
  }
  return data;
}

std::string escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04X", b);
      out += hex;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool icu_available() { return shell::url::detail::icu_available(); }

IcuUse::IcuUse() : start_(shell::url::detail::uts46_call_count()) {}

bool IcuUse::used() const { return shell::url::detail::uts46_call_count() != start_; }

ConformanceRun::ConformanceRun(std::string file, std::span<const KnownFailure> known,
                               std::span<const UnicodeChange> changes)
    : file_(std::move(file)),
      known_(known),
      changes_(changes),
      icu_(icu_available()),
      change_uses_(changes.size(), 0) {
#ifndef _WIN32
  // Only Windows may lack ICU (no icu.dll, as under Wine).
  EXPECT_TRUE(icu_) << "ICU's UTS #46 could not be opened";
#endif
}

const KnownFailure* ConformanceRun::find_known(std::string_view input) const {
  for (const KnownFailure& known : known_) {
    if (known.input == input) return &known;
  }
  return nullptr;
}

std::vector<std::size_t> ConformanceRun::find_changes(std::string_view input) const {
  std::vector<std::size_t> found;
  // The data is well-formed UTF-8 (lone surrogates were replaced on load).
  for (std::size_t i = 0; i < input.size();) {
    const auto lead = static_cast<unsigned char>(input[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? lead : length == 2 ? lead & 0x1FU : length == 3 ? lead & 0x0FU : lead & 0x07U;
    for (std::size_t k = 1; k < length && i + k < input.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(input[i + k]) & 0x3FU);
    }
    for (std::size_t c = 0; c < changes_.size(); ++c) {
      if (cp >= changes_[c].first && cp <= changes_[c].last &&
          std::find(found.begin(), found.end(), c) == found.end()) {
        found.push_back(c);
      }
    }
    i += length;
  }
  return found;
}

bool ConformanceRun::expects_failure_without_icu(const IcuUse& use) const {
  return !icu_ && use.used();
}

void ConformanceRun::record(std::string_view input, const std::optional<std::string>& mismatch,
                            const IcuUse& use) {
  ++total_;
  if (use.used()) ++needed_icu_;
  if (!mismatch) ++passed_;
  const KnownFailure* known = find_known(input);
  if (known != nullptr) known_seen_.push_back(known->input);
  // Without ICU a case that needed it was judged against "failure", so
  // reasons about what ICU does do not apply to it.
  const bool with_icu = !expects_failure_without_icu(use);
  const std::vector<std::size_t> changes = with_icu ? find_changes(input) : std::vector<std::size_t>();

  const std::string shown = "\"" + escape(input) + "\"";
  if (mismatch) {
    if (known != nullptr) {
      ++expected_failures_;
    } else if (!changes.empty()) {
      ++version_differences_;
      for (std::size_t c : changes) ++change_uses_[c];
    } else {
#ifdef _WIN32
      // The system's icu.dll has another Unicode version than Debian's ICU:
      // cases that went through it may differ either way.
      if (icu_ && use.used()) {
        tolerated_.push_back(shown + ": " + escape(*mismatch));
        return;
      }
#endif
      unexpected_.push_back(shown + ": " + escape(*mismatch));
    }
  } else if (known != nullptr) {
    known_but_passed_.push_back(shown + " (listed: " + std::string(known->reason) + ")");
  }
}

void ConformanceRun::finish(double min_pass_rate) {
  constexpr std::size_t kMaxShown = 100;
  for (std::size_t i = 0; i < unexpected_.size() && i < kMaxShown; ++i) {
    ADD_FAILURE() << file_ << ": unexpected failure: " << unexpected_[i];
  }
  if (unexpected_.size() > kMaxShown) {
    ADD_FAILURE() << file_ << ": and " << unexpected_.size() - kMaxShown << " more unexpected failures";
  }
  for (const std::string& passed : known_but_passed_) {
    ADD_FAILURE() << file_ << ": listed as a known failure but passes, remove it: " << passed;
  }
  for (const KnownFailure& known : known_) {
    if (std::find(known_seen_.begin(), known_seen_.end(), known.input) == known_seen_.end()) {
      ADD_FAILURE() << file_ << ": listed input is not in the data: \"" << escape(known.input) << "\"";
    }
  }
#ifndef _WIN32
  // Debian's ICU is the version the change list was made for.
  for (std::size_t c = 0; c < changes_.size(); ++c) {
    if (change_uses_[c] == 0) {
      ADD_FAILURE() << file_ << ": the Unicode change \"" << changes_[c].reason
                    << "\" accounts for no difference any more: remove it";
    }
  }
#endif
  for (const std::string& tolerated : tolerated_) {
    std::cout << file_ << ": differs with this ICU: " << tolerated << "\n";
  }

  // The bar is for the parser: cases that only differ because of ICU's
  // Unicode version do not count against it.
  const std::size_t judged = total_ - version_differences_;
  const auto ratio = [](std::size_t a, std::size_t b) {
    return b == 0 ? 0.0 : static_cast<double>(a) / static_cast<double>(b);
  };
  std::cout << file_ << ": " << passed_ << " of " << total_ << " cases pass ("
            << ratio(passed_, total_) * 100.0 << "%); " << expected_failures_
            << " known failures; " << version_differences_
            << " differ because of ICU's Unicode version; " << passed_ << " of " << judged
            << " others pass (" << ratio(passed_, judged) * 100.0 << "%); " << needed_icu_
            << " needed UTS #46" << (icu_ ? "" : " (no ICU here: expected to fail)") << "\n";
  ::testing::Test::RecordProperty(file_ + ".passed", static_cast<int>(passed_));
  ::testing::Test::RecordProperty(file_ + ".total", static_cast<int>(total_));
  EXPECT_GT(total_, 0U) << file_ << " has no cases";
  EXPECT_GE(ratio(passed_, judged), min_pass_rate) << file_ << " pass rate";
}

}  // namespace url_tests
