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

// Lies well after the clock's epoch, so that subtracting the ages in the tables, up to 60 s, still
// gives an ordinary time point.
const CloseClock::time_point kStart = CloseClock::time_point{} + 1000h;

// The table holds ages rather than time points; the test turns each into a time by subtracting it
// from kStart.
struct DecisionCase {
  const char* name;
  CloseCause cause;
  std::optional<CloseClock::duration> since_page_asked;  // nothing: never asked
  CloseOutcome outcome;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// messages instead of its raw bytes.
void PrintTo(const DecisionCase& c, std::ostream* out) { *out << c.name; }

// Serves both tables as name generator. GoogleTest needs the names within one table to be unique
// and made of letters, digits and underscores, so a new row must keep to that.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& tested) {
  return tested.param.name;
}

class CloseDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(CloseDecision, AsksThePageUnlessTheUserInsistsOrTheSessionEnds) {
  const DecisionCase& c = GetParam();
  shell::policy::CloseRequest request{c.cause, kStart, std::nullopt};
  // An empty age leaves page_last_asked empty, which stands for a page that was not asked. A
  // negative age gives a time after kStart: -1s becomes kStart + 1s.
  if (c.since_page_asked) request.page_last_asked = kStart - *c.since_page_asked;
  EXPECT_EQ(shell::policy::decide_close(request), c.outcome);
}

// The limit itself is outside the window: at kRepeatedClose - 1ms a second close goes through at
// once, at exactly kRepeatedClose the page is asked again. A page asked in the future counts as
// just asked, so a clock that jumps back cannot hold the window open. When the session ends, the
// age plays no part.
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

struct DownloadsCase {
  const char* name;
  CloseCause cause;
  std::optional<CloseClock::duration> since_page_asked;
  std::size_t downloads_running;
  CloseOutcome outcome;
};

void PrintTo(const DownloadsCase& c, std::ostream* out) { *out << c.name; }

class CloseWithDownloads : public ::testing::TestWithParam<DownloadsCase> {};

// Unlike the table above, this one fills the request's fourth member, the number of running
// downloads.
TEST_P(CloseWithDownloads, AsksAboutRunningDownloadsBeforeThePage) {
  const DownloadsCase& c = GetParam();
  shell::policy::CloseRequest request{c.cause, kStart, std::nullopt, c.downloads_running};
  if (c.since_page_asked) request.page_last_asked = kStart - *c.since_page_asked;
  EXPECT_EQ(shell::policy::decide_close(request), c.outcome);
}

// The rows fix an order of precedence: a session that ends closes at once, even with 2 downloads;
// then a user who insists within the limit, 1 s after the page was asked, closes despite a running
// download; then running downloads are asked about; the page comes last. An age of 60 s is past
// the limit and so falls through to the downloads question.
INSTANTIATE_TEST_SUITE_P(
    Requests, CloseWithDownloads,
    ::testing::Values(
        DownloadsCase{"NoDownload", CloseCause::kUser, std::nullopt, 0, CloseOutcome::kAskPage},
        DownloadsCase{"OneRunning", CloseCause::kUser, std::nullopt, 1, CloseOutcome::kAskAboutDownloads},
        DownloadsCase{"ThreeRunning", CloseCause::kUser, std::nullopt, 3, CloseOutcome::kAskAboutDownloads},
        DownloadsCase{"PageAskedLongAgo", CloseCause::kUser, 60s, 1, CloseOutcome::kAskAboutDownloads},
        DownloadsCase{"InsistingAfterThePage", CloseCause::kUser, 1s, 1, CloseOutcome::kCloseNow},
        DownloadsCase{"SessionEnds", CloseCause::kSessionEnding, std::nullopt, 2, CloseOutcome::kCloseNow}),
    case_name<DownloadsCase>);

// One download is named without a number, more are counted, and the label for closing follows in
// singular or plural. The label for keeping the window is the same in both.
TEST(DownloadsCloseQuestion, NamesOneDownloadOrCountsThem) {
  const auto one = shell::policy::downloads_close_question(1);
  EXPECT_EQ(one.text, "A download is still running \u2014 cancel it and close?");
  EXPECT_EQ(one.keep_label, "Keep the window open");
  EXPECT_EQ(one.close_label, "Cancel the download and close");
  const auto three = shell::policy::downloads_close_question(3);
  EXPECT_EQ(three.text, "3 downloads are still running \u2014 cancel them and close?");
  EXPECT_EQ(three.keep_label, "Keep the window open");
  EXPECT_EQ(three.close_label, "Cancel the downloads and close");
}

// The close sequence over main (1) and the windows its pages opened (2, 3):
// each case a run of events and the step each one gives.
using shell::policy::CloseSequence;
using Step = CloseSequence::Step;

// One input to the sequence and the answer expected from it. A step that names no window leaves
// Next's window at its default, and that default is compared too.
struct SequenceEvent {
  enum Kind { kLeaves, kStays, kGone } kind;
  std::uint32_t window;
  CloseSequence::Next next;
};

struct SequenceCase {
  const char* name;
  std::vector<SequenceEvent> events;
};

// Only the window whose turn it is can move the sequence on; answers from others give kWait. A
// window that goes away counts as no objection: if 3 goes before its turn, the agreement of 2
// already gives kCloseAll, and if 2 goes while it is being asked, the question passes to 3. One
// refusal ends the sequence, and later events give kWait.
TEST(CloseSequenceTable, AsksEveryPageInTurnAndClosesOnlyWhenAllAgree) {
  const std::vector<SequenceCase> cases = {
      {"all agree", {{SequenceEvent::kLeaves, 1, {Step::kAsk, 2}},
                     {SequenceEvent::kLeaves, 2, {Step::kAsk, 3}},
                     {SequenceEvent::kLeaves, 3, {Step::kCloseAll}}}},
      {"the first stays", {{SequenceEvent::kStays, 1, {Step::kEnd}},
                           {SequenceEvent::kLeaves, 2, {Step::kWait}}}},
      {"a later one stays, after others agreed", {{SequenceEvent::kLeaves, 1, {Step::kAsk, 2}},
                                                  {SequenceEvent::kStays, 2, {Step::kEnd}},
                                                  {SequenceEvent::kLeaves, 3, {Step::kWait}}}},
      {"an answer out of turn is not one", {{SequenceEvent::kLeaves, 2, {Step::kWait}},
                                            {SequenceEvent::kStays, 3, {Step::kWait}},
                                            {SequenceEvent::kLeaves, 1, {Step::kAsk, 2}}}},
      {"one not yet asked goes away", {{SequenceEvent::kGone, 3, {Step::kWait}},
                                       {SequenceEvent::kLeaves, 1, {Step::kAsk, 2}},
                                       {SequenceEvent::kLeaves, 2, {Step::kCloseAll}}}},
      {"the one asked goes away", {{SequenceEvent::kLeaves, 1, {Step::kAsk, 2}},
                                   {SequenceEvent::kGone, 2, {Step::kAsk, 3}},
                                   {SequenceEvent::kLeaves, 3, {Step::kCloseAll}}}},
      {"nothing after the end", {{SequenceEvent::kStays, 1, {Step::kEnd}},
                                 {SequenceEvent::kGone, 2, {Step::kWait}},
                                 {SequenceEvent::kLeaves, 1, {Step::kWait}}}},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh sequence, because answers change its state. start comes first and
    // puts the question to window 1, which is why the events in the table begin with that question
    // open.
    CloseSequence sequence({1, 2, 3});
    ASSERT_EQ(sequence.start(), (CloseSequence::Next{Step::kAsk, 1}));
    for (const SequenceEvent& event : c.events) {
      // gone takes only the window; answered also takes whether the page agreed to leave, so
      // kStays arrives as false.
      const auto next = event.kind == SequenceEvent::kGone ? sequence.gone(event.window)
                                                           : sequence.answered(event.window, event.kind == SequenceEvent::kLeaves);
      EXPECT_EQ(next.step, event.next.step) << "after window " << event.window;
      EXPECT_EQ(next.window, event.next.window) << "after window " << event.window;
    }
  }
}

}  // namespace
}  // namespace velmor
