// The top-level navigation table: stage × address × guard × window → outcome.

#include "shell/policy/top_level_navigation.h"

#include <gtest/gtest.h>

namespace shell::policy {
namespace {

constexpr auto kGoAhead = TopLevelOutcome::kGoAhead;
constexpr auto kStop = TopLevelOutcome::kStop;
constexpr auto kSentAway = TopLevelOutcome::kStopAndShowSentAway;

struct TopLevelCase {
  TopLevelNavigation navigation;
  TopLevelOutcome outcome;
};

class TopLevelTable : public ::testing::TestWithParam<TopLevelCase> {};

TEST_P(TopLevelTable, Decides) {
  EXPECT_EQ(decide_top_level_navigation(GetParam().navigation), GetParam().outcome);
}

TopLevelNavigation at(TopLevelStage stage, bool parses, bool guard, bool document, bool sent_away_page = false) {
  return {stage, parses, guard, document, sent_away_page};
}

INSTANTIATE_TEST_SUITE_P(
    EachStage, TopLevelTable,
    ::testing::Values(
        // The guard's answer holds at every stage the engine can still stop.
        TopLevelCase{at(TopLevelStage::kRequested, true, true, true), kGoAhead},
        TopLevelCase{at(TopLevelStage::kResponse, true, true, false), kGoAhead},
        TopLevelCase{at(TopLevelStage::kFailed, true, true, true), kGoAhead},
        TopLevelCase{at(TopLevelStage::kRequested, true, false, true), kStop},
        TopLevelCase{at(TopLevelStage::kResponse, true, false, true), kStop},
        TopLevelCase{at(TopLevelStage::kFailed, true, false, true), kStop},
        // An address our parser cannot read is never vouched for.
        TopLevelCase{at(TopLevelStage::kRequested, false, false, true), kStop},
        TopLevelCase{at(TopLevelStage::kFailed, false, false, true), kStop},
        // Already stopped by the engine: never goes ahead, whatever the guard.
        TopLevelCase{at(TopLevelStage::kRefusedByEngine, true, true, true), kStop},
        TopLevelCase{at(TopLevelStage::kRefusedByEngine, true, false, true), kStop}));

INSTANTIATE_TEST_SUITE_P(
    FirstLoad, TopLevelTable,
    ::testing::Values(
        // A window with nothing shown yet is never left blank...
        TopLevelCase{at(TopLevelStage::kRequested, true, false, false), kSentAway},
        TopLevelCase{at(TopLevelStage::kRequested, false, false, false), kSentAway},
        TopLevelCase{at(TopLevelStage::kRefusedByEngine, true, false, false), kSentAway},
        TopLevelCase{at(TopLevelStage::kResponse, true, false, false), kSentAway},
        TopLevelCase{at(TopLevelStage::kFailed, true, false, false), kSentAway},
        // ...unless it is the sent-away page itself that was stopped.
        TopLevelCase{at(TopLevelStage::kRequested, true, false, false, true), kStop},
        TopLevelCase{at(TopLevelStage::kRefusedByEngine, true, true, false, true), kStop}));

}  // namespace
}  // namespace shell::policy
