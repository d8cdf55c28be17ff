// What a failed load shows and when it is tried again, and what a window
// gets when its page's process dies: each rule as its table.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "shell/policy/load_failure.h"
#include "shell/policy/page_process.h"

namespace velmor {
namespace {

using namespace std::chrono_literals;
using shell::policy::LoadFailure;
using shell::policy::LoadFailureKind;
using shell::policy::LoadFailureOutcome;
using shell::policy::PageProcessOutcome;

// ---------------------------------------------------------------------------
// The load-failure table.

struct FailureCase {
  LoadFailureKind kind;
  // Carries a status only in the kEmptyHttpError rows, where it shows up in the heading; the other
  // kinds pass 0.
  int http_status;
  LoadFailureOutcome outcome;
  // Heading and detail are compared only when the outcome is kShowUnreachable, so the cancelled
  // row's empty strings are placeholders, not expected words.
  const char* heading;
  const char* detail;
};

// The suite is instantiated without a name generator, so googletest numbers the rows from 0, and a
// row inserted in the middle renumbers those after it.
class LoadFailureTable : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LoadFailureTable, OutcomeAndWordsByCause) {
  const FailureCase& c = GetParam();
  const LoadFailure failure{c.kind, c.http_status};
  EXPECT_EQ(shell::policy::decide_load_failure(failure), c.outcome);
  // The words are asked for only when there is a page to show them on; a cancelled load keeps the
  // current page and has no text to check.
  if (c.outcome == LoadFailureOutcome::kShowUnreachable) {
    const auto words = shell::policy::failure_words(failure);
    EXPECT_EQ(words.heading, c.heading);
    EXPECT_EQ(words.detail, c.detail);
  }
}

constexpr auto kShow = LoadFailureOutcome::kShowUnreachable;
// Shared by four kinds (refused, timed out, TLS failed and other), which differ only in their
// detail line.
constexpr const char* kUnreachable = "Can't reach the site";

INSTANTIATE_TEST_SUITE_P(
    Kinds, LoadFailureTable,
    ::testing::Values(
        FailureCase{LoadFailureKind::kCancelled, 0, LoadFailureOutcome::kKeepPage, "", ""},
        // An answer is no unreachable site: the status is said, whichever it is.
        FailureCase{LoadFailureKind::kEmptyHttpError, 500, kShow, "The site answered with error 500",
                    "It sent nothing to show."},
        FailureCase{LoadFailureKind::kEmptyHttpError, 404, kShow, "The site answered with error 404",
                    "It sent nothing to show."},
        FailureCase{LoadFailureKind::kConnectionRefused, 0, kShow, kUnreachable, "The site refused the connection."},
        FailureCase{LoadFailureKind::kNameNotResolved, 0, kShow, "Can't find the site",
                    "The site's name could not be found. Check the network connection."},
        FailureCase{LoadFailureKind::kNetworkUnreachable, 0, kShow, "No connection",
                    "This computer is not connected to a network."},
        FailureCase{LoadFailureKind::kConnectionReset, 0, kShow, "The connection was interrupted",
                    "The connection to the site was cut off before the page arrived."},
        FailureCase{LoadFailureKind::kTimedOut, 0, kShow, kUnreachable, "The site took too long to answer."},
        FailureCase{LoadFailureKind::kTlsFailed, 0, kShow, kUnreachable,
                    "A secure connection to the site could not be set up."},
        FailureCase{LoadFailureKind::kOther, 0, kShow, kUnreachable, "The page could not be loaded."}));

TEST(RetryCountdown, CountsWholeSecondsRoundedUpThenSaysTrying) {
  struct Case {
    // Time until the next try. It may be empty or negative, and both read the same as zero.
    std::optional<std::chrono::seconds> left;
    const char* status;
  };
  // Only a positive time is counted down. A try that is overdue by 3 s must not show a negative
  // number, so it says the same as one that is due now.
  const Case cases[] = {
      {27s, "Trying again in 27 s\u2026"}, {1s, "Trying again in 1 s\u2026"}, {0s, "Trying\u2026"},
      {-3s, "Trying\u2026"},               {std::nullopt, "Trying\u2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::policy::retry_status(c.left), c.status);
  // The count never reaches zero before the try is due.
  EXPECT_EQ(shell::policy::countdown_seconds(2000ms), 2s);
  // One millisecond over two seconds already counts as 3; a plain duration_cast to seconds would
  // truncate it to 2.
  EXPECT_EQ(shell::policy::countdown_seconds(2001ms), 3s);
  EXPECT_EQ(shell::policy::countdown_seconds(30000ms), 30s);
  // With 1 ms left the count is still 1 s, which retry_status words as a wait and not yet as
  // trying.
  EXPECT_EQ(shell::policy::countdown_seconds(1ms), 1s);
  // Rounding up must leave an exact zero alone, because zero is what switches the text to trying.
  EXPECT_EQ(shell::policy::countdown_seconds(0ms), 0s);
}

struct HttpAnswerCase {
  int status;
  std::uint64_t body_length;
  bool shown;
};

class HttpAnswerTable : public ::testing::TestWithParam<HttpAnswerCase> {};

// An answer is held back only if both things are true: the status is 400 or more and the body is
// empty. An empty 204 or 304 is a normal answer, and an error that brings its own page is shown as
// the site sent it.
TEST_P(HttpAnswerTable, AnErrorWithNothingToShowIsNotShown) {
  EXPECT_EQ(shell::policy::shows_http_answer(GetParam().status, GetParam().body_length), GetParam().shown);
}

// The rows sit on both edges: 399 against 400 with no body, and a 404 with 0 bytes against one
// with a single byte.
INSTANTIATE_TEST_SUITE_P(Answers, HttpAnswerTable,
                         ::testing::Values(HttpAnswerCase{200, 0, true}, HttpAnswerCase{204, 0, true},
                                           HttpAnswerCase{304, 0, true}, HttpAnswerCase{399, 0, true},
                                           HttpAnswerCase{400, 0, false}, HttpAnswerCase{404, 0, false},
                                           HttpAnswerCase{404, 1, true}, HttpAnswerCase{500, 0, false},
                                           HttpAnswerCase{500, 2048, true}, HttpAnswerCase{503, 0, false}));

struct DelayCase {
  unsigned attempt;
  std::chrono::milliseconds delay;
};

class RetryScheduleTable : public ::testing::TestWithParam<DelayCase> {};

// The attempt number alone decides the delay, so the caller has to keep the count.
TEST_P(RetryScheduleTable, SoonAtFirstThenBackingOffToThirtySeconds) {
  EXPECT_EQ(shell::policy::retry_delay(GetParam().attempt), GetParam().delay);
}

// The delay doubles from 2 s at attempt 1 to 16 s at attempt 4; attempt 5 would give 32 s and is
// capped at 30 s. Attempt 0 is treated like attempt 1. The largest unsigned value is there because
// doubling or shifting by the attempt number without limiting it first would overflow.
INSTANTIATE_TEST_SUITE_P(Attempts, RetryScheduleTable,
                         ::testing::Values(DelayCase{0, 2s}, DelayCase{1, 2s}, DelayCase{2, 4s}, DelayCase{3, 8s},
                                           DelayCase{4, 16s}, DelayCase{5, 30s}, DelayCase{6, 30s},
                                           DelayCase{40, 30s}, DelayCase{~0u, 30s}));

struct RetryAddressCase {
  const char* failed;
  // Whether the failed address belongs to the home site is an input here; the test does not have
  // it worked out from the address.
  bool is_home;
  const char* expected;
};

class RetryAddressTable : public ::testing::TestWithParam<RetryAddressCase> {};

TEST_P(RetryAddressTable, TheAddressTheUserWasGoingToIfHomeElseTheStart) {
  // The last argument is the start address, which is the fallback for a foreign address and for an
  // empty one.
  EXPECT_EQ(shell::policy::retry_address(GetParam().failed, GetParam().is_home, "https://velmor.test/"),
            GetParam().expected);
}

// A home address comes back whole, with its path and query. The last row shows that is_home is not
// enough: with nothing to go back to, the start address is used.
INSTANTIATE_TEST_SUITE_P(
    Addresses, RetryAddressTable,
    ::testing::Values(RetryAddressCase{"https://velmor.test/account?x=1", true, "https://velmor.test/account?x=1"},
                      RetryAddressCase{"https://www.velmor.test/", true, "https://www.velmor.test/"},
                      RetryAddressCase{"https://foreign.test/", false, "https://velmor.test/"},
                      RetryAddressCase{"", true, "https://velmor.test/"}));

// ---------------------------------------------------------------------------
// The crash-loop rule: a sequence of deaths (seconds since the first) and
// what each one gets.

struct DeathsCase {
  const char* name;
  // Offsets from a common origin in ascending order, each paired with the outcome at the same
  // index, so both lists need the same length.
  std::vector<std::chrono::milliseconds> at;
  std::vector<PageProcessOutcome> outcomes;
};

class CrashLoopTable : public ::testing::TestWithParam<DeathsCase> {};

TEST_P(CrashLoopTable, ReloadUnlessTheLastDeathWasWithinTenSeconds) {
  // The rule remembers earlier deaths between calls, so each sequence starts with a fresh one.
  shell::policy::PageProcessRule rule;
  // Starts an hour past the clock's epoch, so that a death at offset 0 does not coincide with a
  // default-constructed time point.
  const auto origin = std::chrono::steady_clock::time_point{} + 1h;
  std::vector<PageProcessOutcome> got;
  for (const auto at : GetParam().at) got.push_back(rule.on_process_gone(origin + at));
  // Comparing whole vectors also fails when the two lists differ in length.
  EXPECT_EQ(got, GetParam().outcomes);
}

constexpr auto kReload = PageProcessOutcome::kReload;
constexpr auto kStopped = PageProcessOutcome::kShowStopped;

// The limit is inclusive: a gap of exactly 10 s stops, 10.001 s reloads. The gap runs from the
// previous death, not the first: in QuietThenLoop the third death comes 65 s after the first but 5
// s after the second, so it stops. A death that was answered with the stopped page counts as well,
// as 2 s followed by 9 s shows.
INSTANTIATE_TEST_SUITE_P(
    Sequences, CrashLoopTable,
    ::testing::Values(DeathsCase{"Once", {0ms}, {kReload}},
                      DeathsCase{"TwiceQuickly", {0ms, 3s}, {kReload, kStopped}},
                      DeathsCase{"TwiceAtTheLimit", {0ms, 10s}, {kReload, kStopped}},
                      DeathsCase{"TwiceJustAfter", {0ms, 10001ms}, {kReload, kReload}},
                      DeathsCase{"ReloadAfterTheStoppedPageDiesAgainQuickly", {0ms, 2s, 9s}, {kReload, kStopped, kStopped}},
                      DeathsCase{"LongApart", {0ms, 60s, 120s}, {kReload, kReload, kReload}},
                      DeathsCase{"QuietThenLoop", {0ms, 60s, 65s}, {kReload, kReload, kStopped}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace velmor
