// One window's Recovery on its own: where a retry goes, when, and which
// retry still runs; the crash-loop rule over the address shown.

#include "shell/app/recovery.h"

#include <gtest/gtest.h>

#include <chrono>

namespace velmor {
namespace {

using namespace std::chrono_literals;
using shell::Recovery;
using shell::policy::LoadFailure;
using shell::policy::LoadFailureKind;
using shell::policy::PageProcessOutcome;

constexpr const char* kStart = "https://velmor.test/";
const LoadFailure kRefused{LoadFailureKind::kConnectionRefused, 0};

Recovery started_at(const char* start = kStart) {
  Recovery recovery;
  recovery.set_start_address(start);
  return recovery;
}

TEST(Recovery, RetriesWhereTheUserWasGoingOnTheBackOffScheduleUntilTheSiteAnswers) {
  Recovery recovery = started_at();
  recovery.navigation_requested("https://velmor.test/account", true);
  const auto first = recovery.load_failed("https://velmor.test/account", kRefused);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->target, "https://velmor.test/account");
  EXPECT_EQ(first->delay, 2s);
  const auto second = recovery.load_failed("https://velmor.test/account", kRefused);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->delay, 4s);
  // The first retry is stale once a second one is scheduled.
  EXPECT_FALSE(recovery.take_retry(first->generation));
  EXPECT_EQ(recovery.take_retry(second->generation), "https://velmor.test/account");
  // Taken once: the same retry does not run twice.
  EXPECT_FALSE(recovery.take_retry(second->generation));
  // The site answered: nothing runs any more, and the schedule starts over.
  EXPECT_TRUE(recovery.retrying());
  recovery.document_started("https://velmor.test/account");
  EXPECT_FALSE(recovery.retrying());
  EXPECT_FALSE(recovery.take_retry(std::nullopt));
  EXPECT_EQ(recovery.load_failed("https://velmor.test/account", kRefused)->delay, 2s);
}

TEST(Recovery, AnAddressTheShellDidNotLetThroughRetriesTheStart) {
  Recovery recovery = started_at();
  recovery.navigation_requested("https://foreign.test/", false);
  EXPECT_EQ(recovery.load_failed("https://foreign.test/", kRefused)->target, kStart);
  // The shell's own pages are never what was let through.
  recovery.navigation_requested("https://velmor.test/a", true);
  recovery.navigation_requested("shell://localhost/sent-away", true);
  EXPECT_EQ(recovery.load_failed("https://velmor.test/a", kRefused)->target, "https://velmor.test/a");
}

TEST(Recovery, ShellPagesAndCancelledLoadsNeitherFailOverNorEndARetry) {
  Recovery recovery = started_at();
  EXPECT_FALSE(recovery.load_failed("shell://localhost/unreachable", kRefused));
  EXPECT_FALSE(recovery.load_failed(kStart, LoadFailure{LoadFailureKind::kCancelled, 0}));
  ASSERT_TRUE(recovery.load_failed(kStart, kRefused));
  recovery.document_started("shell://localhost/unreachable");
  EXPECT_TRUE(recovery.retrying()) << "the shell's own page is not the site answering";
  EXPECT_EQ(recovery.take_retry(std::nullopt), kStart);
}

TEST(Recovery, AnErrorAnswerFoundEmptyAfterItStartedKeepsTheSchedule) {
  Recovery recovery = started_at();
  const LoadFailure empty{LoadFailureKind::kEmptyHttpError, 500};
  EXPECT_EQ(recovery.load_failed(kStart, empty)->delay, 2s);
  // The retry's document starts, then turns out empty as well.
  recovery.document_started(kStart);
  EXPECT_EQ(recovery.load_failed(kStart, empty)->delay, 4s);
  recovery.document_started(kStart);
  EXPECT_EQ(recovery.load_failed(kStart, empty)->delay, 8s);
  // The site answered this time, and the user went on: a later empty answer
  // starts the schedule over.
  recovery.document_started(kStart);
  recovery.navigation_requested("https://velmor.test/files", true);
  recovery.document_started("https://velmor.test/files");
  EXPECT_EQ(recovery.load_failed("https://velmor.test/files", empty)->delay, 2s);
}

TEST(Recovery, ADeadPageReloadsWhatWasShownUntilItDiesTwiceQuickly) {
  Recovery recovery = started_at();
  const Recovery::Clock::time_point t0 = Recovery::Clock::time_point{} + 1h;
  auto first = recovery.process_gone(t0);
  EXPECT_EQ(first.outcome, PageProcessOutcome::kReload);
  EXPECT_EQ(first.address, kStart) << "nothing shown yet: the start";
  recovery.document_started("https://velmor.test/files");
  auto quick = recovery.process_gone(t0 + 3s);
  EXPECT_EQ(quick.outcome, PageProcessOutcome::kShowStopped);
  EXPECT_EQ(quick.address, "https://velmor.test/files");
  EXPECT_EQ(recovery.process_gone(t0 + 60s).outcome, PageProcessOutcome::kReload);
}

}  // namespace
}  // namespace velmor
