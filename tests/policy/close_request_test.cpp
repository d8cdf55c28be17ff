// Closing a window: when the page is asked first, and when it is not, as a
// table over a fixed clock.

#include "shell/policy/close_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <vector>


namespace velmor {
namespace {

using namespace std::chrono_literals;
using shell::policy::CloseCause;
using shell::policy::CloseClock;
using shell::policy::CloseOutcome;

const CloseClock::time_point kStart = CloseClock::time_point{} + 1000h;

struct DecisionCase {
  const char* name;
  CloseCause cause;
  std::optional<CloseClock::duration> since_page_asked;  // nothing: never asked
  CloseOutcome outcome;
};

void PrintTo(const DecisionCase& c, std::ostream* out) { *out << c.name; }

template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& tested) {
  return tested.param.name;
}

class CloseDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(CloseDecision, AsksThePageUnlessTheUserInsistsOrTheSessionEnds) {
  const DecisionCase& c = GetParam();
  shell::policy::CloseRequest request{c.cause, kStart, std::nullopt};
  if (c.since_page_asked) request.page_last_asked = kStart - *c.since_page_asked;
  EXPECT_EQ(shell::policy::decide_close(request), c.outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, CloseDecision,
    ::testing::Values(
        DecisionCase{"FirstUserClose", CloseCause::kUser, std::nullopt, CloseOutcome::kAskPage},
        DecisionCase{"AgainAtOnce", CloseCause::kUser, 0ms, CloseOutcome::kCloseNow},
        DecisionCase{"AgainAfterASecond", CloseCause::kUser, 1s, CloseOutcome::kCloseNow},
        DecisionCase{"AgainJustInside", CloseCause::kUser, shell::policy::kRepeatedClose - 1ms,
                     CloseOutcome::kCloseNow},
        DecisionCase{"AgainAtTheLimit", CloseCause::kUser, shell::policy::kRepeatedClose, CloseOutcome::kAskPage},
        DecisionCase{"AgainAMinuteLater", CloseCause::kUser, 60s, CloseOutcome::kAskPage},
        DecisionCase{"AskedInTheFuture", CloseCause::kUser, -1s, CloseOutcome::kCloseNow},
        DecisionCase{"SessionEndsNeverAsked", CloseCause::kSessionEnding, std::nullopt, CloseOutcome::kCloseNow},
        DecisionCase{"SessionEndsLongAfterAsking", CloseCause::kSessionEnding, 60s, CloseOutcome::kCloseNow}),
    case_name<DecisionCase>);

}  // namespace
}  // namespace velmor
