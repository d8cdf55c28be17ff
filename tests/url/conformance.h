#pragma once
// Running the web-platform-tests URL data: loading, and judging every case
// against an explicit list of known failures.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace url_tests {

// Reads data/<name> (relative to tests/url, the tests' working directory).
// JSON cannot carry a lone surrogate through to UTF-8, so each one becomes
// U+FFFD, which is what a browser's URL parser turns it into. Fails the
// calling test (and returns a null value) when the file is missing or bad.
nlohmann::json load_data(const std::string& name);

// The input in a readable form: control characters and DEL as \u00XX.
std::string escape(std::string_view s);

struct KnownFailure {
  std::string_view input;
  std::string_view reason;
};

// Code points whose UTS #46 processing changed in Unicode versions after
// 15.0, which is what Debian 12's ICU 72 implements, while the data follows
// a later version. A case containing one of them may differ; every other
// case must pass. Each entry must account for at least one difference in
// its file (on Linux), so the list cannot go stale.
struct UnicodeChange {
  char32_t first;
  char32_t last;
  std::string_view reason;
};

// Whether this build can do UTS #46 processing; the Linux build must.
bool icu_available();

// Counts UTS #46 calls across one case, to tell whether it needed ICU.
class IcuUse {
 public:
  IcuUse();
  bool used() const;

 private:
  std::uint64_t start_;
};

// Collects the outcome of every case of one data file and reports, as test
// failures, each case that failed unexpectedly and each listed case that
// now passes.
class ConformanceRun {
 public:
  ConformanceRun(std::string file, std::span<const KnownFailure> known,
                 std::span<const UnicodeChange> changes = {});

  // Without ICU a case that needed it must fail to parse: true then.
  bool expects_failure_without_icu(const IcuUse& use) const;

  // mismatch is nullopt when the case passed.
  void record(std::string_view input, const std::optional<std::string>& mismatch, const IcuUse& use);

  // Reports the results; the pass rate must reach min_pass_rate.
  void finish(double min_pass_rate);

 private:
  const KnownFailure* find_known(std::string_view input) const;
  // The changes whose code points the input contains.
  std::vector<std::size_t> find_changes(std::string_view input) const;

  std::string file_;
  std::span<const KnownFailure> known_;
  std::span<const UnicodeChange> changes_;
  bool icu_;
  std::size_t total_ = 0;
  std::size_t passed_ = 0;
  std::size_t expected_failures_ = 0;
  std::size_t version_differences_ = 0;
  std::size_t needed_icu_ = 0;
  std::vector<std::string> unexpected_;
  std::vector<std::string> known_but_passed_;
  std::vector<std::string> tolerated_;
  std::vector<std::string_view> known_seen_;
  std::vector<std::size_t> change_uses_;
};

}  // namespace url_tests
