// What a failed load shows and when it is tried again, and what a window
// gets when its page's process dies: each rule as its table.

#include <gtest/gtest.h>

#include <chrono>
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
  LoadFailureOutcome outcome;
  const char* reason_contains;
};

class LoadFailureTable : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LoadFailureTable, OutcomeAndReason) {
  const FailureCase& c = GetParam();
  const LoadFailure failure{c.kind, 503};
  EXPECT_EQ(shell::policy::decide_load_failure(failure), c.outcome);
  if (c.outcome == LoadFailureOutcome::kShowUnreachable) {
    EXPECT_NE(shell::policy::unreachable_reason(failure).find(c.reason_contains), std::string::npos)
        << shell::policy::unreachable_reason(failure);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LoadFailureTable,
    ::testing::Values(FailureCase{LoadFailureKind::kCancelled, LoadFailureOutcome::kKeepPage, ""},
                      FailureCase{LoadFailureKind::kNameNotResolved, LoadFailureOutcome::kShowUnreachable, "name"},
                      FailureCase{LoadFailureKind::kConnectionRefused, LoadFailureOutcome::kShowUnreachable, "refused"},
                      FailureCase{LoadFailureKind::kConnectionReset, LoadFailureOutcome::kShowUnreachable, "cut off"},
                      FailureCase{LoadFailureKind::kTimedOut, LoadFailureOutcome::kShowUnreachable, "too long"},
                      FailureCase{LoadFailureKind::kTlsFailed, LoadFailureOutcome::kShowUnreachable, "secure"},
                      FailureCase{LoadFailureKind::kNetworkUnreachable, LoadFailureOutcome::kShowUnreachable,
                                  "network"},
                      FailureCase{LoadFailureKind::kEmptyHttpError, LoadFailureOutcome::kShowUnreachable, "503"},
                      FailureCase{LoadFailureKind::kOther, LoadFailureOutcome::kShowUnreachable, "could not"}));

struct HttpAnswerCase {
  int status;
  std::uint64_t body_length;
  bool shown;
};

class HttpAnswerTable : public ::testing::TestWithParam<HttpAnswerCase> {};

TEST_P(HttpAnswerTable, AnErrorWithNothingToShowIsNotShown) {
  EXPECT_EQ(shell::policy::shows_http_answer(GetParam().status, GetParam().body_length), GetParam().shown);
}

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

TEST_P(RetryScheduleTable, SoonAtFirstThenBackingOffToThirtySeconds) {
  EXPECT_EQ(shell::policy::retry_delay(GetParam().attempt), GetParam().delay);
}

INSTANTIATE_TEST_SUITE_P(Attempts, RetryScheduleTable,
                         ::testing::Values(DelayCase{0, 2s}, DelayCase{1, 2s}, DelayCase{2, 4s}, DelayCase{3, 8s},
                                           DelayCase{4, 16s}, DelayCase{5, 30s}, DelayCase{6, 30s},
                                           DelayCase{40, 30s}, DelayCase{~0u, 30s}));

struct RetryAddressCase {
  const char* failed;
  bool is_home;
  const char* expected;
};

class RetryAddressTable : public ::testing::TestWithParam<RetryAddressCase> {};

TEST_P(RetryAddressTable, TheAddressTheUserWasGoingToIfHomeElseTheStart) {
  EXPECT_EQ(shell::policy::retry_address(GetParam().failed, GetParam().is_home, "https://velmor.test/"),
            GetParam().expected);
}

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
  std::vector<std::chrono::milliseconds> at;
  std::vector<PageProcessOutcome> outcomes;
};

class CrashLoopTable : public ::testing::TestWithParam<DeathsCase> {};

TEST_P(CrashLoopTable, ReloadUnlessTheLastDeathWasWithinTenSeconds) {
  shell::policy::PageProcessRule rule;
  const auto origin = std::chrono::steady_clock::time_point{} + 1h;
  std::vector<PageProcessOutcome> got;
  for (const auto at : GetParam().at) got.push_back(rule.on_process_gone(origin + at));
  EXPECT_EQ(got, GetParam().outcomes);
}

constexpr auto kReload = PageProcessOutcome::kReload;
constexpr auto kStopped = PageProcessOutcome::kShowStopped;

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
