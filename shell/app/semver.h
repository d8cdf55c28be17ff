/*
 * Holds a version as three numbers and two optional texts, filled by a strict parser.
 */
#pragma once
// Semantic versions (https://semver.org): major.minor.patch[-pre][+build].

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace shell {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;     // empty: none
  std::string build_metadata;  // empty: none

  static Result<SemVer> parse(std::string_view text);
  std::string to_string() const;
  // Compares build metadata too, so 1.0.0+a and 1.0.0+b are unequal.
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

}  // namespace shell
